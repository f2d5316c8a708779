/*
 * Tests Mutex, a handle to a recursive lock that every handle with the same full name shares.
 * get_name shows only the first sixteen characters, and null names give separate locks. setlock
 * and unlock count levels for the owning thread, unlock returns -1 from a thread that does not
 * hold the lock, and the destructor releases one level. freeForOtherThread probes from a new
 * thread, because a try from the owning thread of a recursive lock would succeed.
 */
#include "base/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Whether another thread could take the mutex of that name right now.
bool freeForOtherThread(const char* name) {
    bool got = false;
    std::thread t([&] {
        // A new handle with the same name reaches the shared lock.
        Mutex m(name);
        got = m.get_mutex()->tryLock();
        // Releases at once, so the probe leaves the lock as it found it.
        if (got) m.unlock();
    });
    t.join();
    return got;
}

}  // namespace

TEST(Mutex, KeepsFirstSixteenCharactersOfName) {
    Mutex m("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(m.get_name(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(m.logging, 0);
    Mutex shortName("ADDBARBEAT");
    EXPECT_STREQ(shortName.get_name(), "ADDBARBEAT");
    EXPECT_EQ(m.get_thread(), std::this_thread::get_id());
}

// Identity follows the whole name: c and d show the same 16-character name but get different
// locks.
TEST(Mutex, SameNameIsOneMutexWholeNameCounts) {
    Mutex a("test.same.name");
    Mutex b("test.same.name");
    EXPECT_EQ(a.get_mutex(), b.get_mutex());
    Mutex c("0123456789abcdefX");
    Mutex d("0123456789abcdefY");
    EXPECT_STREQ(c.get_name(), d.get_name());
    EXPECT_NE(c.get_mutex(), d.get_mutex());
    Mutex e(nullptr);
    Mutex f(nullptr);
    EXPECT_NE(e.get_mutex(), f.get_mutex());
}

TEST(Mutex, SecondThreadWaitsUntilReleased) {
    Mutex mine("test.wait");
    ASSERT_EQ(mine.setlock(), 0);
    std::atomic<bool> started{false}, acquired{false};
    std::thread other([&] {
        Mutex theirs("test.wait");
        started = true;
        theirs.setlock();
        acquired = true;
        theirs.unlock();
    });
    while (!started) std::this_thread::yield();
    // Gives the other thread time to block inside setlock, so acquired still being false shows
    // that it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(freeForOtherThread("test.wait"));
    mine.unlock();
    other.join();
    EXPECT_TRUE(acquired);
}

// Two setlock calls need two unlock calls before another thread can take the lock.
TEST(Mutex, RecursiveOwnershipCountsEachLock) {
    Mutex m("test.recursive");
    m.setlock();
    m.setlock();
    m.unlock();
    EXPECT_FALSE(freeForOtherThread("test.recursive"));
    m.unlock();
    EXPECT_TRUE(freeForOtherThread("test.recursive"));
}

// unlock from a thread that holds nothing returns -1 and releases nothing, even while another
// thread owns the lock.
TEST(Mutex, ReleaseWithoutOwnershipIsHarmless) {
    Mutex m("test.notowned");
    EXPECT_EQ(m.unlock(), -1);
    m.setlock();
    std::thread t([] {
        Mutex other("test.notowned");
        EXPECT_EQ(other.unlock(), -1);
    });
    t.join();
    EXPECT_FALSE(freeForOtherThread("test.notowned"));
    EXPECT_EQ(m.unlock(), 0);
    EXPECT_EQ(m.unlock(), -1);
    EXPECT_TRUE(freeForOtherThread("test.notowned"));
}

// Lock, release, destroy: the destructor's release is a no-op.
TEST(Mutex, CreateLockReleaseDestroyEachTime) {
    for (int i = 0; i < 3; i++) {
        Mutex m("test.eachtime");
        m.setlock();
        m.unlock();
    }
    EXPECT_TRUE(freeForOtherThread("test.eachtime"));
}

// The destructor drops one level. After two locks one level stays held by this thread, so the
// unlock from a new handle on this same thread frees the lock.
TEST(Mutex, DestructorReleasesOnce) {
    {
        Mutex m("test.dtor");
        m.setlock();
    }
    EXPECT_TRUE(freeForOtherThread("test.dtor"));
    {
        Mutex m("test.dtor");
        m.setlock();
        m.setlock();
    }
    EXPECT_FALSE(freeForOtherThread("test.dtor"));
    Mutex again("test.dtor");
    again.unlock();
    EXPECT_TRUE(freeForOtherThread("test.dtor"));
}

// Each thread has its own handle to one shared lock and locks twice per step. The exact total
// shows that the threads excluded each other.
TEST(Mutex, ManyThreadsExcludeEachOther) {
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&] {
            Mutex m("test.counter");
            for (int i = 0; i < 20000; i++) {
                m.setlock();
                m.setlock();
                counter++;
                m.unlock();
                m.unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 20000);
}
