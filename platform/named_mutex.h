#pragma once
// Process-wide recursive mutexes looked up by name. Ownership is per thread,
// as with operating-system mutexes: the owning thread may lock again, and a
// release by a thread that does not own the mutex is refused.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class NamedMutex {
public:
    NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    bool tryLock();
    // False, and nothing changes, when the calling thread does not own it.
    bool unlock();
    bool ownedByCurrentThread();

private:
    // Recursion is counted here; mutex_ itself is taken once per owner.
    // owner_ is written only by the thread that holds mutex_, so a thread
    // that reads its own id there really is the owner. count_ is touched
    // only by the owner.
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    unsigned count_ = 0;
};

// The mutex of that name, made on first use; it lives as long as the process.
NamedMutex* openNamedMutex(const std::string& name);

}  // namespace platform
