#pragma once
// The player clock, one per process. A fractional clock value advances in fine
// ticks of 1 us (1 ms on a hand clock): the increment is given per clock
// period (the unit of the song's tempo, 24 ms in plays) and spread evenly over
// the fine ticks. The value is worked out from the tick count since the last
// change, so no rounding adds up over a long song, and the ticks are those of
// the steady clock since the start, so they never drift or fall behind.
// ms_sum counts whole milliseconds for the play time.
//
// Threads: the player thread reads, sets and waits on the clock (and with a
// HandClock, ticks it); one mutex guards it.
#include <chrono>
#include <functional>

#include "platform/timer.h"

class Timer {
public:
    // Sets the clock to start_count with timer_increment per timer_period
    // milliseconds and starts it; a running clock is stopped first. Returns
    // the new timer's id (never 0), 0 for a period of 0.
    static unsigned start(unsigned long start_count, unsigned long timer_period,
                          double timer_increment);
    static unsigned start(unsigned long start_count, unsigned long timer_period);
    // The same, as if the clock had started at startedAt (a moment not after
    // now), so it goes on from a time the caller took before; a hand clock
    // starts now.
    static unsigned start(unsigned long start_count, unsigned long timer_period,
                          double timer_increment, std::chrono::steady_clock::time_point startedAt);
    static void stop();
    static bool isStarted();
    // When the last start happened.
    static std::chrono::steady_clock::time_point startTime();

    static void setValue(unsigned long val);
    // Moves the clock's value on by delta (exactly, fractions kept).
    static void moveValue(double delta);
    // The clock value truncated.
    static unsigned long getValue();
    // Milliseconds since the last start.
    static unsigned long getMsValue();
    // Increment per period of the last start; takes effect from the next fine tick.
    static void setIncrement(double inc);
    static double getIncrement();
    // Like setIncrement, but the new increment counts from the moment the
    // clock reached value (when that lies between the last change and now).
    static void setIncrementAt(double value, double inc);
    // When the running clock reaches value at its present increment.
    static std::chrono::steady_clock::time_point timeOfValue(double value);

    // One fine tick of a hand-driven clock; on the real clock it only brings
    // the value up to date.
    static void callback();

    // Waits until the clock reaches value or maxMs milliseconds have passed,
    // whichever comes first; true when the value is reached.
    static bool waitForValue(double value, unsigned maxMs);
    // Sleeps ms milliseconds of the clock's time.
    static void sleep(unsigned ms);

    // Tests: when set, waitForValue and sleep call the hook with the number of
    // fine ticks to let pass instead of waiting in real time.
    using WaitHook = std::function<void(unsigned ticks)>;
    static void setWaitHook(WaitHook hook);
};

// Tests: a clock driven by hand. While one exists the player clock starts no
// thread, and every wait of the play loop advances it by the ticks the wait
// needs, on the thread that plays, so a play runs exactly and at full speed.
// onTick runs after every fine tick with the total ticks so far (to stop a
// play at a given moment, say).
class HandClock {
public:
    HandClock();
    ~HandClock();
    HandClock(const HandClock&) = delete;
    HandClock& operator=(const HandClock&) = delete;

    void tick(unsigned count = 1);
    unsigned long elapsed() const { return elapsed_; }

    std::function<void(unsigned long elapsed)> onTick;

private:
    platform::ManualClock clock_;
    unsigned long elapsed_ = 0;
};
