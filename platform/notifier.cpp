#include "platform/notifier.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/log.h"

namespace platform {

namespace {

struct NotifierState {
    std::mutex mutex;
    std::shared_ptr<const MessageSink> sink;
};

NotifierState& state() {
    static NotifierState* s = new NotifierState;
    return *s;
}

}  // namespace

void setMessageSink(MessageSink sink) {
    auto next = sink ? std::make_shared<const MessageSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sink = std::move(next);
}

void showMessage(const std::string& text, const std::string& caption) {
    std::shared_ptr<const MessageSink> sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        sink = state().sink;
    }
    // Called outside the lock so that a sink may replace itself.
    if (sink) {
        (*sink)(text, caption);
    } else {
        logLine("message (no sink): " + caption + ": " + text);
    }
}

}  // namespace platform
