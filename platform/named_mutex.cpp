/*
 * Builds a recursive, per-thread mutex from a plain std::mutex, an owner id and a depth count,
 * plus a registry that hands out one NamedMutex per name. lock() and tryLock() either raise the
 * count for the current owner or take mutex_. unlock() releases mutex_ only when the count falls
 * back to zero.
 */
#include "platform/named_mutex.h"

#include <memory>
#include <unordered_map>

namespace platform {

void NamedMutex::lock() {
    std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        count_++;
        return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
}

bool NamedMutex::tryLock() {
    std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        count_++;
        return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
    return true;
}

bool NamedMutex::unlock() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() || count_ == 0)
        return false;
    // Lock, lock, unlock leaves count_ at 1 with mutex_ still held; the next unlock frees it.
    if (--count_ == 0) {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    return true;
}

bool NamedMutex::ownedByCurrentThread() {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

NamedMutex* openNamedMutex(const std::string& name) {
    // Never destroyed, so threads still running at exit find their mutex.
    static std::mutex* registryLock = new std::mutex;
    static auto* registry = new std::unordered_map<std::string, std::unique_ptr<NamedMutex>>;
    std::lock_guard<std::mutex> lk(*registryLock);
    // operator[] adds an empty slot for a new name, so every call with that name returns the same
    // pointer.
    std::unique_ptr<NamedMutex>& slot = (*registry)[name];
    if (!slot) slot.reset(new NamedMutex);
    return slot.get();
}

}  // namespace platform
