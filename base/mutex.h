#pragma once
// Named recursive mutex shared by every object of the process that opens the
// same name.
#include <memory>
#include <thread>

#include "platform/named_mutex.h"

class Mutex {
public:
    int owner;
    int logging;
    // The first 16 characters of the name; the whole name identifies the mutex.
    char mut_name[17];
    platform::NamedMutex* mutex;

    // A null name gives a mutex of this object alone.
    explicit Mutex(const char* name);
    // Releases the mutex once if the calling thread holds it.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits without time-out; the owning thread gets it again at once.
    int setlock();
    // 0 when released, -1 when the calling thread did not hold it.
    int unlock();
    void setLogging(int flag) { logging = flag; }
    const char* get_name() const { return mut_name; }
    platform::NamedMutex* get_mutex() const { return mutex; }
    std::thread::id get_thread() const { return std::this_thread::get_id(); }

private:
    std::unique_ptr<platform::NamedMutex> unnamed_;
};
