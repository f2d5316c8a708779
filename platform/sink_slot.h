#pragma once
// A replaceable callback that any thread may call: a caller takes its own
// reference and calls outside the lock, so a sink may replace itself.
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

template <class Sink>
class SinkSlot {
public:
    // An empty sink clears the slot.
    void set(Sink sink) {
        auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = std::move(next);
    }
    // Null when no sink is set.
    std::shared_ptr<const Sink> get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sink_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Sink> sink_;
};

}  // namespace platform
