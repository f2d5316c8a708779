/*
 * Tests of the static Timer: a HandClock made at the start of a test drives it in whole
 * milliseconds, while the PlayerClockRealTime tests let it follow the steady clock. start takes a
 * start value, a period in milliseconds and an increment per period, so the value grows by
 * increment/period each millisecond. getValue reports the whole part and keeps the fraction, and
 * getMsValue counts milliseconds regardless of tempo. waitForValue ticks only until the value is
 * reached or its longest wait has passed.
 */
#include "engine/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(PlayerClock, AdvancesByTheIncrementPerPeriodInFineSteps) {
    HandClock clock;
    Timer::start(100, 24, 5.65);
    EXPECT_TRUE(Timer::isStarted());
    EXPECT_EQ(Timer::getValue(), 100u);
    EXPECT_EQ(Timer::getMsValue(), 0u);
    clock.tick(12);
    EXPECT_EQ(Timer::getValue(), 102u);  // half a period: 100 + 2.825
    clock.tick(12);
    // A full period gives 100 + 5.65 = 105.65, which is reported as 105.
    EXPECT_EQ(Timer::getValue(), 105u);
    EXPECT_EQ(Timer::getMsValue(), 24u);
    Timer::stop();
    EXPECT_FALSE(Timer::isStarted());
    clock.tick(24);
    EXPECT_EQ(Timer::getValue(), 105u) << "a stopped clock stands still";
}

TEST(PlayerClock, ExactOverALongRun) {
    // 120 bpm at division 240 over two minutes: 57600 ticks of music.
    HandClock clock;
    // 2 beats a second times 240 times 0.024 s gives 11.52 per period; 5000 periods of 11.52 make
    // exactly 57600, so no rounding drift builds up.
    Timer::start(0, 24, 120.0 / 60.0 * 240.0 * 24.0 / 1000.0);
    clock.tick(120000);
    EXPECT_EQ(Timer::getValue(), 57600u);
    EXPECT_EQ(Timer::getMsValue(), 120000u);
}

TEST(PlayerClock, SetValueAndIncrementTakeEffectFromTheNextTick) {
    HandClock clock;
    Timer::start(0, 24, 24.0);  // one per millisecond
    clock.tick(10);
    EXPECT_EQ(Timer::getValue(), 10u);
    Timer::setValue(1000);
    EXPECT_EQ(Timer::getValue(), 1000u);
    clock.tick(5);
    EXPECT_EQ(Timer::getValue(), 1005u);
    Timer::setIncrement(48.0);
    EXPECT_DOUBLE_EQ(Timer::getIncrement(), 48.0);
    clock.tick(5);
    EXPECT_EQ(Timer::getValue(), 1015u);
    EXPECT_EQ(Timer::getMsValue(), 20u) << "milliseconds do not depend on tempo";
}

TEST(PlayerClock, SecondStartReplacesTheFirstTimer) {
    HandClock clock;
    Timer::start(0, 24, 24.0);
    Timer::start(0, 24, 24.0);
    clock.tick(24);
    EXPECT_EQ(Timer::getValue(), 24u) << "two timers would advance the clock twice";
    // A period of 0 makes start return 0 and leave the timer stopped.
    EXPECT_EQ(Timer::start(0, 0, 1.0), 0u);
    EXPECT_FALSE(Timer::isStarted());
}

TEST(PlayerClock, PeriodAsIncrement) {
    HandClock clock;
    // Without an increment the period serves as one: 7 + 10 = 17.
    Timer::start(7, 10);
    clock.tick(10);
    EXPECT_EQ(Timer::getValue(), 17u);
}

TEST(PlayerClock, WaitWithAHandClockTicksJustEnough) {
    HandClock clock;
    Timer::start(0, 24, 12.0);  // half a unit per millisecond
    // At 0.5 a millisecond, 5.0 takes 10 ms; the next wait then uses its full 12 ms, giving 22.
    EXPECT_TRUE(Timer::waitForValue(5.0, 12));
    EXPECT_EQ(clock.elapsed(), 10u);
    EXPECT_FALSE(Timer::waitForValue(100.0, 12)) << "gives up after the longest wait";
    EXPECT_EQ(clock.elapsed(), 22u);
    EXPECT_TRUE(Timer::waitForValue(3.0, 12)) << "a reached value needs no tick";
    EXPECT_EQ(clock.elapsed(), 22u);
    // 11.5 needs 23 ms, one tick past 22.
    EXPECT_TRUE(Timer::waitForValue(11.5, 12));
    EXPECT_EQ(clock.elapsed(), 23u);
    // With a hand clock, sleep advances it by the full 240 ms.
    Timer::sleep(240);
    EXPECT_EQ(clock.elapsed(), 263u);
}

// 120 bpm at division 240 (11.52 per 24 ms): a beat is 500 ms, also when the
// wait's last step falls on the longest wait and the division lands a hair
// above a whole count.
TEST(PlayerClock, WaitEndsOnTheTickThatReachesTheValue) {
    HandClock clock;
    Timer::start(0, 24, 11.52);
    // At 0.48 a millisecond, 4.0 needs 8.33 ms, so the wait ends on tick 9.
    EXPECT_TRUE(Timer::waitForValue(4.0, 12));
    EXPECT_EQ(clock.elapsed(), 9u);
    // Each call gives up after 12 ms, so the loop repeats until 240 is reached at 500 ms.
    while (!Timer::waitForValue(240.0, 12)) {
    }
    EXPECT_EQ(clock.elapsed(), 500u);
}

TEST(PlayerClock, MoveValueKeepsTheFraction) {
    HandClock clock;
    Timer::start(0, 24, 12.0);
    clock.tick(3);  // 1.5
    // 1.5 + 100.25 = 101.75, and 103 then needs 0.75, two more ticks.
    Timer::moveValue(100.25);
    EXPECT_EQ(Timer::getValue(), 101u);
    clock.tick(1);  // 102.25
    EXPECT_EQ(Timer::getValue(), 102u);
    EXPECT_TRUE(Timer::waitForValue(103.0, 12));
    EXPECT_EQ(clock.elapsed(), 6u);
}

TEST(PlayerClock, WaitWithNoIncrementEndsAtTheLongestWait) {
    HandClock clock;
    // A zero increment never reaches the value, so the wait takes all 12 ms.
    Timer::start(0, 24, 0.0);
    EXPECT_FALSE(Timer::waitForValue(1.0, 12));
    EXPECT_EQ(clock.elapsed(), 12u);
}

// Real time, with wide tolerances: the clock follows the steady clock.
TEST(PlayerClockRealTime, FollowsRealTime) {
    using namespace std::chrono;
    const auto begin = steady_clock::now();
    Timer::start(0, 24, 24.0);  // one unit per millisecond
    EXPECT_TRUE(Timer::waitForValue(50.0, 200));
    const auto reached = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(100));
    Timer::stop();
    const unsigned long value = Timer::getValue();
    const unsigned long ms = Timer::getMsValue();
    const double waited = duration<double, std::milli>(reached - begin).count();
    EXPECT_GE(waited, 49.0);
    EXPECT_LT(waited, 1000.0);
    EXPECT_GE(value, 140u);
    EXPECT_LT(value, 2000u);
    // At one unit a millisecond, the value and the millisecond count stay equal.
    EXPECT_EQ(value, ms);
}

TEST(PlayerClockRealTime, WaitGivesUpAfterTheLongestWait) {
    using namespace std::chrono;
    Timer::start(0, 24, 0.0);
    const auto begin = steady_clock::now();
    EXPECT_FALSE(Timer::waitForValue(1.0, 12));
    const double waited = duration<double, std::milli>(steady_clock::now() - begin).count();
    Timer::stop();
    EXPECT_GE(waited, 11.0);
    EXPECT_LT(waited, 1000.0);
}

}  // namespace
