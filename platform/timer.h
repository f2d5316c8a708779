#pragma once
// Periodic timer, sleep and tick count. A timer's thread waits on absolute
// deadlines (start + k * period), so late wake-ups never add up to drift; a
// late thread runs the missed ticks at once. While a ManualClock exists,
// timers start no thread and tick only when the test says so.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

void milliSleep(unsigned ms);
// Milliseconds of the steady clock since an arbitrary fixed point.
uint64_t tickCountMs();

namespace detail {
struct TimerState;
}

class PeriodicTimer {
public:
    using Callback = std::function<void()>;

    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Calls callback every periodMs milliseconds on the timer's own thread,
    // the first time one period after start. A running timer is stopped
    // first. False for a period of 0.
    bool start(unsigned periodMs, Callback callback);
    // Returns once no callback runs any more. From inside the callback it
    // only ends the timer; the thread is joined by the next start, stop from
    // another thread, or the destructor.
    void stop();
    bool isRunning() const;
    // Deadline of tick 0; tick k is due at startTime() + k * period.
    std::chrono::steady_clock::time_point startTime() const;

private:
    std::shared_ptr<detail::TimerState> state_;
};

// Test clock: replaces the timer threads of the whole process while it exists
// (one at a time). tick() runs the callbacks of all started timers on the
// calling thread, in the order they were started.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void tick(int count = 1);
    int runningTimers() const;
    // Waits until at least n timers run; false on time-out.
    bool waitForTimers(int n, unsigned timeoutMs) const;
};

}  // namespace platform
