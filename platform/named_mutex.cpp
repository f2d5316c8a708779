#include "platform/named_mutex.h"

#include <memory>
#include <unordered_map>

namespace platform {

void NamedMutex::lock() {
    std::unique_lock<std::mutex> lk(guard_);
    std::thread::id self = std::this_thread::get_id();
    if (count_ > 0 && owner_ == self) {
        count_++;
        return;
    }
    released_.wait(lk, [this] { return count_ == 0; });
    owner_ = self;
    count_ = 1;
}

bool NamedMutex::tryLock() {
    std::lock_guard<std::mutex> lk(guard_);
    std::thread::id self = std::this_thread::get_id();
    if (count_ > 0 && owner_ != self) return false;
    owner_ = self;
    count_++;
    return true;
}

bool NamedMutex::unlock() {
    std::lock_guard<std::mutex> lk(guard_);
    if (count_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--count_ == 0) {
        owner_ = std::thread::id();
        released_.notify_one();
    }
    return true;
}

bool NamedMutex::ownedByCurrentThread() {
    std::lock_guard<std::mutex> lk(guard_);
    return count_ > 0 && owner_ == std::this_thread::get_id();
}

NamedMutex* openNamedMutex(const std::string& name) {
    // Never destroyed, so threads still running at exit find their mutex.
    static std::mutex* registryLock = new std::mutex;
    static auto* registry = new std::unordered_map<std::string, std::unique_ptr<NamedMutex>>;
    std::lock_guard<std::mutex> lk(*registryLock);
    std::unique_ptr<NamedMutex>& slot = (*registry)[name];
    if (!slot) slot.reset(new NamedMutex);
    return slot.get();
}

}  // namespace platform
