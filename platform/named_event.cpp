/*
 * Backs NamedEvent with an EventState found by name in a process-wide registry that holds only
 * weak pointers. A constructor joins the live state of its name or makes a new one. The destructor
 * drops its reference and erases the name once nothing holds the state, so a later event of that
 * name starts unsignalled. set, reset and wait work on the state's mutex, flag and condition
 * variable.
 */
#include "platform/named_event.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {

namespace detail {

struct EventState {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

}  // namespace detail

namespace {

struct EventRegistry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<detail::EventState>> events;
};

EventRegistry& registry() {
    static EventRegistry* r = new EventRegistry;
    return *r;
}

}  // namespace

NamedEvent::NamedEvent(const std::string& name) : name_(name) {
    EventRegistry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::weak_ptr<detail::EventState>& slot = reg.events[name];
    state_ = slot.lock();
    if (!state_) {
        state_ = std::make_shared<detail::EventState>();
        slot = state_;
    }
}

NamedEvent::~NamedEvent() {
    if (!state_) return;
    EventRegistry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // The reference is dropped under the registry lock, so no constructor can revive the entry
    // between the drop and the expired() check.
    state_.reset();
    auto it = reg.events.find(name_);
    if (it != reg.events.end() && it->second.expired()) reg.events.erase(it);
}

void NamedEvent::set() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->signalled = true;
    }
    state_->cv.notify_one();
}

void NamedEvent::reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->signalled = false;
}

bool NamedEvent::wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    auto ready = [&] { return state_->signalled; };
    if (timeoutMs == kInfinite) {
        state_->cv.wait(lock, ready);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    // The waiter clears the flag: two set() calls before one wait release that wait and leave the
    // event unsignalled.
    state_->signalled = false;
    return true;
}

}  // namespace platform
