/*
 * Tests NamedEvent, whose objects share one auto-reset event whenever they are made with the same
 * name. A successful wait clears the event, a set on an already signalled event changes nothing,
 * and each set releases one waiter. Waits take milliseconds: 0 polls, and no argument waits
 * without limit.
 */
#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/common/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(NamedEvent, SameNameSameEventAndAutoReset) {
    platform::NamedEvent server("EditorEvent");
    platform::NamedEvent window("EditorEvent");
    platform::NamedEvent other("OtherEvent");
    EXPECT_FALSE(window.wait(0)) << "a new event starts not signalled";
    server.set();
    EXPECT_FALSE(other.wait(0));
    EXPECT_TRUE(window.wait(0));
    EXPECT_FALSE(window.wait(0)) << "the released wait resets the event";
    server.set();
    server.set();  // a second set while signalled changes nothing
    EXPECT_TRUE(window.wait(0));
    EXPECT_FALSE(server.wait(0));
    server.set();
    // A reset through any handle clears the shared signal.
    window.reset();
    EXPECT_FALSE(server.wait(0));
}

TEST(NamedEvent, TimedWaitTimesOut) {
    platform::NamedEvent ev("TimeoutEvent");
    auto t0 = Clock::now();
    EXPECT_FALSE(ev.wait(30));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(30));
}

// Each thread opens its own handle before waiting. After one set, only one may be released, even
// 50 ms later; the second set frees the other before kPatienceMs runs out.
TEST(NamedEvent, SetReleasesExactlyOneWaitingThread) {
    platform::NamedEvent ev("OneOfTwo");
    std::atomic<int> released{0};
    auto waiter = [&] {
        platform::NamedEvent mine("OneOfTwo");
        if (mine.wait(testutil::kPatienceMs)) ++released;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ev.set();
    EXPECT_TRUE(testutil::waitUntil([&] { return released > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released, 1);
    // The next set releases the other one.
    ev.set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
}

TEST(NamedEvent, InfiniteWaitWakesOnSet) {
    platform::NamedEvent ev("Forever");
    std::atomic<bool> got{false};
    std::thread t([&] { got = platform::NamedEvent("Forever").wait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ev.set();
    t.join();
    EXPECT_TRUE(got);
}

// Once the last handle closes, the same name yields a fresh, unsignalled event, and a copied
// handle shares its event.
TEST(NamedEvent, GoneWhenTheLastHandleCloses) {
    {
        platform::NamedEvent ev("Transient");
        ev.set();
    }
    platform::NamedEvent again("Transient");
    EXPECT_FALSE(again.wait(0));
    platform::NamedEvent copy = again;
    again.set();
    EXPECT_TRUE(copy.wait(0));
}

}  // namespace
