/*
 * Runs callbacks at a fixed period, either on a thread of each timer's own or, while a ManualClock
 * exists, only when tick is called. A TimerState holds one start's callback and stop state. It is
 * shared by the PeriodicTimer and by its thread or the registry, so it lives as long as either
 * still needs it. start picks the mode by whether a ManualClock has marked the process-wide
 * registry as installed at that moment; a timer started earlier keeps its thread. stop works in
 * both modes and waits out a running callback, except when it is called from that callback's own
 * thread.
 */
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

using Clock = std::chrono::steady_clock;

void milliSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The steady clock's epoch is unspecified, so only differences between two results are meaningful.
uint64_t tickCountMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

namespace detail {

struct TimerState {
    PeriodicTimer::Callback callback;
    Clock::duration period{};
    Clock::time_point start;
    std::atomic<bool> running{false};

    // Thread mode: the flag and its wake-up.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;  // guarded by mutex
    std::thread thread;          // owner thread only

    // Manual mode: held while the callback runs, so stop() can wait it out.
    bool manual = false;
    std::recursive_mutex callMutex;
};

}  // namespace detail

namespace {

using detail::TimerState;

struct ManualRegistry {
    std::mutex mutex;
    std::condition_variable changed;
    bool installed = false;
    std::vector<std::shared_ptr<TimerState>> timers;
};

ManualRegistry& manual() {
    // The registry is allocated once and never deleted, so it is still there when timers are
    // stopped during static destruction.
    static ManualRegistry* r = new ManualRegistry;
    return *r;
}

void runTimer(std::shared_ptr<TimerState> state) {
    // Deadlines advance from start by whole periods, not from the end of each callback. With a 10
    // ms period and a 25 ms callback, the deadlines already passed fire back to back until the
    // timer catches up.
    Clock::time_point next = state->start + state->period;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stopRequested) {
        // The wait returns true only when stop was requested. The lock is released while the
        // callback runs, so stop can set the flag meanwhile.
        if (state->wake.wait_until(lock, next, [&] { return state->stopRequested; })) break;
        lock.unlock();
        state->callback();
        lock.lock();
        next += state->period;
    }
}

}  // namespace

PeriodicTimer::~PeriodicTimer() {
    stop();
    if (state_ && state_->thread.joinable()) {
        // Destroyed from inside its own callback: the thread ends by itself.
        state_->thread.detach();
    }
}

bool PeriodicTimer::start(unsigned periodMs, Callback callback) {
    stop();
    if (periodMs == 0 || !callback) return false;
    // The previous thread is joined, or detached when start is called from inside that thread's
    // own callback, since a thread cannot join itself.
    if (state_ && state_->thread.joinable()) {
        if (state_->thread.get_id() == std::this_thread::get_id()) {
            state_->thread.detach();
        } else {
            state_->thread.join();
        }
    }
    auto state = std::make_shared<TimerState>();
    state->callback = std::move(callback);
    state->period = std::chrono::milliseconds(periodMs);
    state->start = Clock::now();
    state->running = true;
    state_ = state;
    {
        ManualRegistry& reg = manual();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // The registry lock is held across the check and the push, so a ManualClock being made or
        // destroyed cannot interleave with them.
        if (reg.installed) {
            state->manual = true;
            reg.timers.push_back(state);
            reg.changed.notify_all();
            return true;
        }
    }
    state->thread = std::thread(runTimer, state);
    return true;
}

void PeriodicTimer::stop() {
    if (!state_) return;
    TimerState& s = *state_;
    if (s.manual) {
        // callMutex is recursive, so stop called from inside a callback that tick is running does
        // not deadlock. Called from another thread, it waits until the callback returns; after
        // that, tick sees running as false.
        std::lock_guard<std::recursive_mutex> calling(s.callMutex);
        s.running = false;
        ManualRegistry& reg = manual();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.timers.erase(std::remove(reg.timers.begin(), reg.timers.end(), state_),
                         reg.timers.end());
        reg.changed.notify_all();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopRequested = true;
    }
    s.wake.notify_all();
    s.running = false;
    if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) {
        s.thread.join();
    }
}

bool PeriodicTimer::isRunning() const { return state_ && state_->running; }

Clock::time_point PeriodicTimer::startTime() const {
    return state_ ? state_->start : Clock::time_point();
}

ManualClock::ManualClock() {
    ManualRegistry& reg = manual();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.installed = true;
}

ManualClock::~ManualClock() {
    ManualRegistry& reg = manual();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // These timers stay marked manual, so a later stop on them only searches the empty list.
    for (auto& timer : reg.timers) timer->running = false;
    reg.timers.clear();
    reg.installed = false;
    reg.changed.notify_all();
}

void ManualClock::tick(int count) {
    for (int i = 0; i < count; ++i) {
        std::vector<std::shared_ptr<TimerState>> timers;
        {
            ManualRegistry& reg = manual();
            std::lock_guard<std::mutex> lock(reg.mutex);
            // The list is copied so that callbacks can start or stop timers, which lock the
            // registry, without deadlock. running is checked under callMutex, so a timer stopped
            // in the meantime is skipped.
            timers = reg.timers;
        }
        for (auto& timer : timers) {
            std::lock_guard<std::recursive_mutex> calling(timer->callMutex);
            if (timer->running) timer->callback();
        }
    }
}

int ManualClock::runningTimers() const {
    ManualRegistry& reg = manual();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return static_cast<int>(reg.timers.size());
}

bool ManualClock::waitForTimers(int n, unsigned timeoutMs) const {
    ManualRegistry& reg = manual();
    std::unique_lock<std::mutex> lock(reg.mutex);
    // It returns false when the timeout passes before n timers are registered.
    return reg.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return static_cast<int>(reg.timers.size()) >= n; });
}

}  // namespace platform
