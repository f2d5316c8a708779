#pragma once
// The messages a capture device gets from a play on the hand clock, each
// stamped with the clock's time (ms) of the tick that followed it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/capture_out.h"

namespace testutil {

class StampedCapture {
public:
    explicit StampedCapture(std::shared_ptr<platform::CaptureDevice> device)
        : device_(std::move(device)) {}

    // On every tick of the hand clock (the player thread).
    void onTick(unsigned long elapsed) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t n = device_->size(); stamps_.size() < n;) stamps_.push_back(elapsed);
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        device_->clear();
        stamps_.clear();
    }

    // The note-ons with a velocity on status since the last clear, with their times.
    std::vector<std::pair<int, unsigned long>> ons(uint8_t status) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<platform::CapturedMessage> all = device_->messages();
        std::vector<std::pair<int, unsigned long>> out;
        for (size_t i = 0; i < all.size() && i < stamps_.size(); ++i) {
            const std::vector<uint8_t>& b = all[i].bytes;
            if (all[i].kind == platform::CapturedMessage::Short && b.size() == 3 &&
                b[0] == status && b[2] != 0) {
                out.emplace_back(b[1], stamps_[i]);
            }
        }
        return out;
    }

private:
    std::shared_ptr<platform::CaptureDevice> device_;
    mutable std::mutex mutex_;
    std::vector<unsigned long> stamps_;
};

}  // namespace testutil
