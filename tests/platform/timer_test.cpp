#include "platform/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/common/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Records the arrival time of every tick, and when its callback ended.
struct TickLog {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    std::vector<Clock::time_point> ends;
    void add() {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(Clock::now());
    }
    void ended() {
        std::lock_guard<std::mutex> lock(mutex);
        ends.push_back(Clock::now());
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
    bool waitFor(size_t n) {
        return testutil::waitUntil([&] { return size() >= n; });
    }
};

TEST(PeriodicTimer, TicksOnAbsoluteDeadlinesWithoutDrift) {
    const int periodMs = 5;
    const size_t ticks = 200;
    TickLog log;
    platform::PeriodicTimer timer;
    // Each callback takes 2 ms: a timer that sleeps a period after each
    // callback would be 400 ms behind by the last tick.
    ASSERT_TRUE(timer.start(periodMs, [&] {
        log.add();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        log.ended();
    }));
    ASSERT_TRUE(log.waitFor(ticks));
    timer.stop();
    const auto start = timer.startTime();
    auto due = [&](size_t k) { return start + std::chrono::milliseconds(periodMs * (k + 1)); };

    std::vector<double> late;
    for (size_t k = 0; k < ticks; ++k) late.push_back(ms(log.times[k] - due(k)));
    for (size_t k = 0; k < ticks; ++k) EXPECT_GE(late[k], 0.0) << "tick " << k + 1 << " early";
    // A tick waits for its deadline, or for nothing when the callback before
    // ended past it, so that a thread made late by a busy machine catches up.
    // A timer that sleeps a period after each callback waits 2 ms or more
    // longer than that for every tick.
    double leastWait = 1e9;
    for (size_t k = 1; k < ticks; ++k) {
        leastWait = std::min(leastWait, ms(log.times[k] - std::max(due(k), log.ends[k - 1])));
    }
    EXPECT_LT(leastWait, periodMs / 4.0) << "no tick came on its deadline: the timer drifts";

    double sum = 0, worst = 0;
    for (double l : late) {
        sum += l;
        worst = std::max(worst, l);
    }
    std::printf(
        "[ figures  ] %zu ticks of %d ms: mean lateness %.3f ms, worst %.3f ms, "
        "tick %zu late by %.3f ms\n",
        ticks, periodMs, sum / ticks, worst, ticks, late.back());
    RecordProperty("mean_lateness_us", static_cast<int>(sum / ticks * 1000));
    RecordProperty("last_lateness_us", static_cast<int>(late.back() * 1000));
}

TEST(PeriodicTimer, LateThreadCatchesUpMissedTicks) {
    TickLog log;
    std::atomic<int> calls{0};
    platform::PeriodicTimer timer;
    ASSERT_TRUE(timer.start(5, [&] {
        if (calls++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log.add();
    }));
    // Ticks 2..20 were missed while the first callback slept; they run at once,
    // so the timer is back on its deadlines soon after, as soon as the machine
    // lets it run. A timer that skips them or waits a period after the late
    // callback stays 19 ticks (95 ms) behind for good.
    const auto start = timer.startTime();
    size_t seen = 20;
    const bool caughtUp = testutil::waitUntil([&] {
        std::lock_guard<std::mutex> lock(log.mutex);
        for (; seen < log.times.size(); ++seen) {
            if (log.times[seen] - (start + std::chrono::milliseconds(5 * (seen + 1))) <
                std::chrono::milliseconds(50)) {
                return true;
            }
        }
        return false;
    });
    timer.stop();
    EXPECT_TRUE(caughtUp);
}

TEST(PeriodicTimer, StopJoinsAndNoTickFollows) {
    std::atomic<int> count{0};
    platform::PeriodicTimer timer;
    EXPECT_FALSE(timer.isRunning());
    timer.stop();  // harmless when never started
    ASSERT_TRUE(timer.start(1, [&] { ++count; }));
    EXPECT_TRUE(timer.isRunning());
    while (count < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    int after = count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count, after);

    // A restarted timer ticks again.
    ASSERT_TRUE(timer.start(1, [&] { ++count; }));
    while (count < after + 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PeriodicTimer, StopFromInsideTheCallback) {
    std::atomic<int> count{0};
    {
        platform::PeriodicTimer timer;
        ASSERT_TRUE(timer.start(1, [&] {
            if (++count == 3) timer.stop();
        }));
        while (count < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(count, 3);
        EXPECT_FALSE(timer.isRunning());
    }  // destructor joins the finished thread
    EXPECT_EQ(count, 3);
}

TEST(PeriodicTimer, RefusesZeroPeriodAndEmptyCallback) {
    platform::PeriodicTimer timer;
    EXPECT_FALSE(timer.start(0, [] {}));
    EXPECT_FALSE(timer.start(10, nullptr));
    EXPECT_FALSE(timer.isRunning());
}

TEST(ManualClock, DrivesTimersByHand) {
    platform::ManualClock clock;
    int a = 0, b = 0;
    platform::PeriodicTimer ta, tb;
    ASSERT_TRUE(ta.start(24, [&] { ++a; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a, 0) << "a manual timer must not tick by itself";
    ASSERT_TRUE(tb.start(1, [&] { b += 10; }));
    EXPECT_EQ(clock.runningTimers(), 2);
    clock.tick(3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 30);
    ta.stop();
    clock.tick();
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 40);
    EXPECT_EQ(clock.runningTimers(), 1);
}

TEST(ManualClock, TimerStoppingItselfAndOtherThreads) {
    platform::ManualClock clock;
    int n = 0;
    platform::PeriodicTimer self;
    ASSERT_TRUE(self.start(1, [&] {
        if (++n == 2) self.stop();
    }));
    clock.tick(5);
    EXPECT_EQ(n, 2);

    // A player thread starts its clock later; the test waits for it.
    std::atomic<int> m{0};
    platform::PeriodicTimer other;
    std::thread starter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.start(24, [&] { ++m; });
    });
    EXPECT_TRUE(clock.waitForTimers(1, testutil::kPatienceMs));
    starter.join();
    clock.tick(2);
    EXPECT_EQ(m, 2);
    EXPECT_FALSE(clock.waitForTimers(2, 10));
}

TEST(ManualClock, TimersOutliveTheClockSafely) {
    platform::PeriodicTimer timer;
    int n = 0;
    {
        platform::ManualClock clock;
        ASSERT_TRUE(timer.start(5, [&] { ++n; }));
        clock.tick();
    }
    EXPECT_FALSE(timer.isRunning());
    timer.stop();
    EXPECT_EQ(n, 1);
    // With the clock gone, timers use threads again.
    std::atomic<int> real{0};
    ASSERT_TRUE(timer.start(1, [&] { ++real; }));
    while (real < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TickCount, FollowsSleep) {
    uint64_t before = platform::tickCountMs();
    platform::milliSleep(20);
    uint64_t after = platform::tickCountMs();
    EXPECT_GE(after - before, 19u);
}

}  // namespace
