#include "platform/feed_in.h"

namespace platform {

bool FeedSource::feed(const std::vector<uint8_t>& bytes) { return send(-1, bytes); }

bool FeedSource::feedAt(uint32_t timeMs, const std::vector<uint8_t>& bytes) {
    return send(timeMs, bytes);
}

bool FeedSource::send(int64_t timeMs, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!link_ || !link_->started || bytes.empty()) return false;
    link_->deliver(bytes.data(), bytes.size(), timeMs);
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
