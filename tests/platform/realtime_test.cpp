#include "platform/realtime.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>

// Either the thread runs under SCHED_FIFO, or it is told why not and keeps
// its policy; which one depends on the rights of the process.
TEST(RealtimeScheduling, GrantedOrRefusedWithAReason) {
    std::thread t([] {
        int before = 0;
        sched_param param{};
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &before, &param), 0);
        const std::string refused = platform::requestRealtimeScheduling(10);
        int after = 0;
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &after, &param), 0);
        if (refused.empty()) {
            EXPECT_EQ(after, SCHED_FIFO);
            EXPECT_EQ(param.sched_priority, 10);
        } else {
            EXPECT_EQ(after, before);
        }
    });
    t.join();
}
