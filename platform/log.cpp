#include "platform/log.h"

#include <memory>
#include <utility>

#include "platform/sink_slot.h"

namespace platform {

namespace {

// Never destroyed: library threads may still log while the process exits.
SinkSlot<LogSink>& slot() {
    static SinkSlot<LogSink>* s = new SinkSlot<LogSink>;
    return *s;
}

}  // namespace

void setLogSink(LogSink sink) { slot().set(std::move(sink)); }

void logLine(const std::string& line) {
    std::shared_ptr<const LogSink> sink = slot().get();
    if (sink) (*sink)(line);
}

}  // namespace platform
