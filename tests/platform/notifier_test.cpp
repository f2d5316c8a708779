/*
 * Tests how showMessage hands a text and caption to the installed MessageSink, falls back to the
 * log sink when no message sink is set, lets a sink replace itself during a call, and keeps every
 * message while another thread swaps the sink. Recorder collects the boxes under a mutex, so sinks
 * called from many threads can append at once. TearDown clears both global sinks after each test.
 */
#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> boxes;
    platform::MessageSink sink() {
        // The lambda captures this, so the Recorder must outlive every call made through the
        // returned sink.
        return [this](const std::string& text, const std::string& caption) {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.emplace_back(text, caption);
        };
    }
};

class NotifierTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::setMessageSink(nullptr);
        platform::setLogSink(nullptr);
    }
};

TEST_F(NotifierTest, RecorderGetsTextAndCaption) {
    Recorder rec;
    platform::setMessageSink(rec.sink());
    platform::showMessage("Could not open the midi file");
    platform::showMessage("Only one Quorin instance allowed", "Quorin");
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].first, "Could not open the midi file");
    // A message shown without a caption reaches the sink with the caption "Message".
    EXPECT_EQ(rec.boxes[0].second, "Message");
    EXPECT_EQ(rec.boxes[1].second, "Quorin");
}

TEST_F(NotifierTest, WithoutSinkOnlyLogs) {
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    platform::setMessageSink(nullptr);
    platform::showMessage("nobody listens");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nobody listens"), std::string::npos);
}

TEST_F(NotifierTest, SinkMayReplaceItself) {
    Recorder rec;
    platform::setMessageSink(
        [&](const std::string&, const std::string&) { platform::setMessageSink(rec.sink()); });
    platform::showMessage("first");
    platform::showMessage("second");
    // The first call reaches only the lambda that installs the recorder, so only "second" is
    // recorded; this shows that setMessageSink may be called from inside a sink.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].first, "second");
}

TEST_F(NotifierTest, ManyThreadsWhileTheSinkChanges) {
    Recorder a, b;
    std::atomic<bool> stop{false};
    platform::setMessageSink(a.sink());
    std::thread swapper([&] {
        while (!stop) {
            platform::setMessageSink(a.sink());
            platform::setMessageSink(b.sink());
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([] {
            for (int i = 0; i < 500; ++i) platform::showMessage("m");
        });
    }
    for (auto& s : senders) s.join();
    stop = true;
    swapper.join();
    // Four senders times 500 messages make 2000, and each must land in exactly one of the two
    // recorders however the swaps interleave.
    EXPECT_EQ(a.boxes.size() + b.boxes.size(), 2000u);
}

}  // namespace
