#pragma once
// Process-wide recursive mutexes looked up by name. Ownership is per thread,
// as with operating-system mutexes: the owning thread may lock again, and a
// release by a thread that does not own the mutex is refused.
#include <condition_variable>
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
    std::mutex guard_;
    std::condition_variable released_;
    std::thread::id owner_;  // guarded by guard_
    unsigned count_ = 0;     // guarded by guard_
};

// The mutex of that name, made on first use; it lives as long as the process.
NamedMutex* openNamedMutex(const std::string& name);

}  // namespace platform
