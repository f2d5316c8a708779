#include "engine/timer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Sums like 11.52 * 500 / 24 may land a hair below the whole number they
// stand for; a value that close counts as reached.
const double kSlack = 1e-6;

// On the real clock the fine ticks are the whole microseconds since the start,
// read from the steady clock whenever the clock is looked at: they are never
// late, and no thread has to wake to count them. With a hand clock every fine
// tick is a millisecond, a callback of the test's manual clock, through a
// periodic timer of one millisecond.
struct ClockState {
    std::mutex mutex;
    std::condition_variable reached;
    platform::PeriodicTimer timer;
    bool hand = false;
    Timer::WaitHook hook;
    unsigned id = 0;
    unsigned lastId = 0;
    Clock::time_point start;
    unsigned long period = 24;
    double increment = 0.0;
    // The value is baseValue + increment * (ticks - baseTick) / (period * ticksPerMs).
    double baseValue = 0.0;
    unsigned long baseTick = 0;
    unsigned long ticks = 0;
    double timer_sum = 0.0;
    unsigned long ms_sum = 0;
    // Fine ticks per millisecond: 1000 on the real clock, 1 on a hand clock.
    unsigned long ticksPerMs = 1000;

    // Clock value gained per fine tick.
    double perTick() const {
        return increment / (static_cast<double>(period) * static_cast<double>(ticksPerMs));
    }
    double valueAt(unsigned long tick) const {
        return baseValue + perTick() * (static_cast<double>(tick) - static_cast<double>(baseTick));
    }
    void advanceTo(unsigned long tick) {
        if (tick <= ticks) return;
        ticks = tick;
        ms_sum = tick / ticksPerMs;
        timer_sum = valueAt(tick);
    }
    // Real clock: catch up with the microseconds that have passed.
    void sync() {
        if (hand || id == 0) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        advanceTo(static_cast<unsigned long>(elapsed.count()));
    }
    Clock::time_point timeOfTick(double tick) const {
        return start + std::chrono::microseconds(static_cast<long long>(
                           std::llround(tick * 1000.0 / static_cast<double>(ticksPerMs))));
    }
    void rebase() {
        baseValue = timer_sum;
        baseTick = ticks;
    }
    bool hasReached(double target) const { return timer_sum + kSlack >= target; }
    // Fine ticks from now until the value reaches target; max when it never does.
    unsigned long ticksUntil(double target, unsigned long max) const {
        if (hasReached(target)) return 0;
        if (increment <= 0.0) return max;
        double need = std::ceil((target - timer_sum) / perTick());
        // The division may land one above the true count, so a count of max
        // + 1 may still be max.
        if (!(need <= static_cast<double>(max) + 1.0)) return max;
        unsigned long n = need < 1.0 ? 1 : std::min(static_cast<unsigned long>(need), max);
        // The division may round either way; settle on the exact tick.
        while (n > 1 && valueAt(ticks + n - 1) + kSlack >= target) --n;
        while (n < max && valueAt(ticks + n) + kSlack < target) ++n;
        return n;
    }
};

ClockState& state() {
    static ClockState* s = new ClockState;
    return *s;
}

}  // namespace

unsigned Timer::start(unsigned long start_count, unsigned long timer_period,
                      double timer_increment) {
    return start(start_count, timer_period, timer_increment, Clock::now());
}

unsigned Timer::start(unsigned long start_count, unsigned long timer_period, double timer_increment,
                      Clock::time_point startedAt) {
    ClockState& s = state();
    stop();
    if (timer_period == 0) return 0;
    bool hand;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.period = timer_period;
        s.increment = timer_increment;
        s.ticks = 0;
        s.ms_sum = 0;
        s.timer_sum = static_cast<double>(start_count);
        s.rebase();
        if (++s.lastId == 0) s.lastId = 1;
        s.id = s.lastId;
        hand = s.hand;
        s.start = hand ? Clock::now() : std::min(startedAt, Clock::now());
        s.ticksPerMs = hand ? 1 : 1000;
    }
    if (hand) s.timer.start(1, &Timer::callback);
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.id;
}

unsigned Timer::start(unsigned long start_count, unsigned long timer_period) {
    return start(start_count, timer_period, static_cast<double>(timer_period));
}

void Timer::stop() {
    ClockState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.id == 0) return;
        s.sync();
        s.id = 0;
    }
    s.timer.stop();
}

bool Timer::isStarted() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.id != 0;
}

std::chrono::steady_clock::time_point Timer::startTime() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.start;
}

void Timer::setValue(unsigned long val) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    s.timer_sum = static_cast<double>(val);
    s.rebase();
}

void Timer::moveValue(double delta) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    s.timer_sum += delta;
    s.rebase();
}

unsigned long Timer::getValue() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    const double v = s.timer_sum + kSlack;
    return v <= 0.0 ? 0 : static_cast<unsigned long>(v);
}

unsigned long Timer::getMsValue() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    return s.ms_sum;
}

void Timer::setIncrement(double inc) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    s.rebase();
    s.increment = inc;
}

void Timer::setIncrementAt(double value, double inc) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sync();
    const double per = s.perTick();
    if (s.id != 0 && per > 0.0 && value >= s.baseValue && value <= s.timer_sum) {
        // Rebase where the value was reached: the new tempo starts on time
        // however late the line that sets it was handled.
        const auto at = static_cast<unsigned long>(static_cast<double>(s.baseTick) +
                                                   (value - s.baseValue) / per);
        s.baseValue = s.valueAt(at);
        s.baseTick = at;
        s.increment = inc;
        s.timer_sum = s.valueAt(s.ticks);
        return;
    }
    s.rebase();
    s.increment = inc;
}

std::chrono::steady_clock::time_point Timer::timeOfValue(double value) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const double per = s.perTick();
    if (s.id == 0 || !(per > 0.0)) return Clock::now();
    return s.timeOfTick(static_cast<double>(s.baseTick) + (value - s.baseValue) / per);
}

double Timer::getIncrement() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.increment;
}

void Timer::callback() {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.hand) {
        s.advanceTo(s.ticks + 1);
    } else {
        s.sync();
    }
}

bool Timer::waitForValue(double value, unsigned maxMs) {
    ClockState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sync();
    if (s.hasReached(value)) return true;
    const unsigned long n = s.ticksUntil(value, maxMs * s.ticksPerMs);
    if (s.hook) {
        WaitHook hook = s.hook;
        lock.unlock();
        hook(static_cast<unsigned>(n == 0 ? 1 : n));  // a hand clock ticks in ms
        lock.lock();
        return s.hasReached(value);
    }
    // The tick that reaches the value is known, so sleep right up to it; the
    // variable is only waited on, never signalled.
    auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
    if (s.id != 0 && !s.hand) {
        deadline = std::min(deadline, s.start + std::chrono::microseconds(s.ticks + n));
    }
    return s.reached.wait_until(lock, deadline, [&] {
        s.sync();
        return s.hasReached(value);
    });
}

void Timer::sleep(unsigned ms) {
    ClockState& s = state();
    WaitHook hook;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        hook = s.hook;
    }
    if (hook) {
        hook(ms);
    } else {
        platform::milliSleep(ms);
    }
}

void Timer::setWaitHook(WaitHook hook) {
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hook = std::move(hook);
}

HandClock::HandClock() {
    Timer::stop();
    {
        ClockState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.hand = true;
    }
    Timer::setWaitHook([this](unsigned ticks) { tick(ticks); });
}

HandClock::~HandClock() {
    Timer::stop();
    Timer::setWaitHook(nullptr);
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hand = false;
}

void HandClock::tick(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        clock_.tick(1);
        ++elapsed_;
        if (onTick) onTick(elapsed_);
    }
}
