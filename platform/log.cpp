#include "platform/log.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<const LogSink> sink;
};

// Never destroyed: library threads may still log while the process exits.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

}  // namespace

void setLogSink(LogSink sink) {
    auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sink = std::move(next);
}

void logLine(const std::string& line) {
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        sink = state().sink;
    }
    if (sink) (*sink)(line);
}

}  // namespace platform
