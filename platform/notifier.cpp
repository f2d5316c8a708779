/*
 * Routes message boxes from any thread to one process-wide sink held in a SinkSlot. showMessage
 * calls the current sink outside the slot's lock, and only logs the text when no sink is set.
 */
#include "platform/notifier.h"

#include <memory>
#include <utility>

#include "platform/log.h"
#include "platform/sink_slot.h"

namespace platform {

namespace {

// Allocated once and never deleted, so the slot outlives static destruction and late calls still
// find it.
SinkSlot<MessageSink>& slot() {
    static SinkSlot<MessageSink>* s = new SinkSlot<MessageSink>;
    return *s;
}

}  // namespace

void setMessageSink(MessageSink sink) { slot().set(std::move(sink)); }

void showMessage(const std::string& text, const std::string& caption) {
    std::shared_ptr<const MessageSink> sink = slot().get();
    if (sink) {
        (*sink)(text, caption);
    } else {
        logLine("message (no sink): " + caption + ": " + text);
    }
}

}  // namespace platform
