/*
 * Wraps a platform mutex opened by name, or a private one owned through unnamed_ when the name is
 * null; locking and unlocking forward to it.
 */
#include "base/mutex.h"

#include <cstring>

Mutex::Mutex(const char* name) : owner(0), logging(0), mut_name{}, mutex(nullptr) {
    if (name) {
        size_t n = strnlen(name, sizeof mut_name - 1);
        std::memcpy(mut_name, name, n);
        mutex = platform::openNamedMutex(name);
    } else {
        unnamed_.reset(new platform::NamedMutex);
        mutex = unnamed_.get();
    }
}

Mutex::~Mutex() { mutex->unlock(); }

int Mutex::setlock() {
    mutex->lock();
    return 0;
}

int Mutex::unlock() { return mutex->unlock() ? 0 : -1; }
