#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The advice maps pages; it never changes what they hold, also for ranges
// that start or end inside a page, or hold no whole page.
TEST(Memory, PrefaultKeepsContentsOfAnyRange) {
    const size_t size = 1 << 20;
    std::unique_ptr<char[]> buf(new char[size]);
    for (size_t i = 0; i < size; i++) buf[i] = static_cast<char>(i * 7);
    const size_t ranges[][2] = {{0, size}, {1, size - 3}, {100, 10}, {5000, 0}};
    for (const auto& r : ranges) platform::prefaultForWriting(buf.get() + r[0], r[1]);
    for (size_t i = 0; i < size; i++) ASSERT_EQ(buf[i], static_cast<char>(i * 7)) << i;
}
