/*
 * Forwards test bytes to the one InputLink that an opened MidiIn attached. The mutex is held
 * through delivery, so detach() cannot drop the link during a callback.
 */
#include "platform/feed_in.h"

namespace platform {

bool FeedSource::feed(const std::vector<uint8_t>& bytes) {
    return send(InputLink::kNoStamp, InputLink::kNow, bytes);
}

bool FeedSource::feedAt(uint32_t timeMs, const std::vector<uint8_t>& bytes) {
    // Milliseconds become microseconds: a timeMs of 1500 gives 1500000 for both the driver stamp
    // and the arrival.
    const int64_t us = static_cast<int64_t>(timeMs) * 1000;
    return send(us, us, bytes);
}

bool FeedSource::feedStamped(int64_t driverUs, int64_t arrivalUs,
                             const std::vector<uint8_t>& bytes) {
    return send(driverUs, arrivalUs, bytes);
}

bool FeedSource::send(int64_t driverUs, int64_t arrivalUs, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes are dropped when no link is attached, when the link is not started or when nothing is
    // given.
    if (!link_ || !link_->started || bytes.empty()) return false;
    link_->deliver(bytes.data(), bytes.size(), driverUs, arrivalUs);
    return true;
}

bool FeedSource::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_ != nullptr;
}

bool FeedSource::attach(std::shared_ptr<InputLink> link) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_) return false;
    link_ = std::move(link);
    return true;
}

void FeedSource::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    link_.reset();
}

}  // namespace platform
