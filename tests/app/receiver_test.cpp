// The reply receiver against a real server socket on a loopback port: what
// it posts for each reply, and how it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/TCPReceiver.h"
#include "base/clsocket.h"
#include "base/dvli.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "platform/net.h"
#include "tests/common/test_util.h"

namespace {

// Collects what the receiver posts, on the receiver's thread.
class Recorder : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        auto* command = dynamic_cast<wxCommandEvent*>(event);
        {
            std::lock_guard<std::mutex> lock(mutex);
            types.push_back(event->GetEventType());
            ids.push_back(event->GetId());
            texts.push_back(command ? std::string(command->GetString().utf8_str()) : "?");
        }
        delete event;
        changed.notify_all();
    }
    // Waits until n events are in; false after a generous time-out.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, testutil::kPatience, [&] { return texts.size() >= n; });
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<wxEventType> types;
    std::vector<int> ids;
};

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.open(0), 0);
        ASSERT_GE(client.open("127.0.0.1", server.getPort()), 0);
        server.accept();
        ASSERT_GE(server.getRWSocket(), 0);
        receiver.reset(new TCPReceiver(&recorder, &client, nullptr));
    }
    void TearDown() override {
        if (receiver) receiver->Delete();
    }
    void reply(const std::string& text) {
        MSGSOCKET msg('P', text.data(), static_cast<long>(text.size()));
        ASSERT_GT(server.send(&msg, 0), 0);
    }
    // Raw bytes on the server's connection.
    void sendRaw(const std::string& bytes) {
        ASSERT_EQ(platform::net::sendAll(server.getRWSocket(), bytes.data(), bytes.size()),
                  static_cast<long>(bytes.size()));
    }
    // How many of the bytes the server sent the receiver has not read yet;
    // -1 while some are still on their way.
    int unreadByReceiver() {
        return testutil::unreadOnConnection(server.getRWSocket(), client.handle);
    }
    bool receiverReadAll() {
        return testutil::waitUntil([&] { return unreadByReceiver() == 0; });
    }
    // A marker reply; once it is in, everything sent before it has been handled.
    void sync(size_t expectedBefore) {
        reply("OK=Nobars=999");
        ASSERT_TRUE(recorder.waitFor(expectedBefore + 1));
        std::vector<std::string> got = recorder.received();
        ASSERT_EQ(got.size(), expectedBefore + 1);
        EXPECT_EQ(got.back(), "b999");
    }

    SRVSOCKET server;
    CLIENT_SOCKET client;
    Recorder recorder;
    std::unique_ptr<TCPReceiver> receiver;
};

TEST_F(ReceiverTest, PostsKnownRepliesInOrderAndDropsTheOthers) {
    ASSERT_TRUE(receiver->Run());
    reply("OK=Nobars=57");
    reply("INFO=Takt=12:3|0:05:07");
    reply("OK=Playing");
    reply("HELLO=World");
    reply("INFO");
    reply("VOLSTATS=");
    reply("ERROR=File not found=x.mid");
    reply("INFO=Play over");
    sync(4);
    std::vector<std::string> got = recorder.received();
    got.pop_back();
    EXPECT_EQ(got,
              (std::vector<std::string>{"b57", "T12:3|0:05:07", "EError=File not found\n", "x"}));
    for (size_t i = 0; i < recorder.types.size(); ++i) {
        EXPECT_EQ(recorder.types[i], EVT_TCP);
        EXPECT_EQ(recorder.ids[i], 0);
    }
}

TEST_F(ReceiverTest, RepliesOfTheWriteCommandsCarryTheirNameWhole) {
    ASSERT_TRUE(receiver->Run());
    const std::string longName = "/tmp/" + std::string(300, 'a') + ".ly";
    reply("POK=Written=" + longName);
    // A name that is not UTF-8 reaches the window as Latin-1, not as nothing.
    reply("POK=TempFn=caf\xe9.dmp");
    const std::string big(200000, 'b');
    reply("OK=TEXT=" + big);
    ASSERT_TRUE(recorder.waitFor(3));
    std::vector<std::string> got = recorder.received();
    EXPECT_EQ(got[0], "eWritten=" + longName);
    EXPECT_EQ(got[1], "zcaf\xc3\xa9.dmp");
    EXPECT_EQ(got[2], "e" + big);
}

TEST_F(ReceiverTest, ReplyInPiecesArrivesWhole) {
    ASSERT_TRUE(receiver->Run());
    MSGSOCKET msg('P', "OK=Number of tracks=16");
    std::string frame;
    ASSERT_TRUE(msg.toFrame(frame));
    // Each piece is read before the next one is sent.
    sendRaw(frame.substr(0, 4));
    ASSERT_TRUE(receiverReadAll());
    sendRaw(frame.substr(4, 9));
    ASSERT_TRUE(receiverReadAll());
    sendRaw(frame.substr(13));
    sync(1);
    EXPECT_EQ(recorder.received()[0], "t16");
}

TEST_F(ReceiverTest, TracingAlsoShowsOkReplies) {
    receiver->setLogging(1);
    receiver->setLogging(0);  // does not switch it off
    ASSERT_TRUE(receiver->Run());
    reply("OK=Playing");
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.received()[0], "eOK:Playing\n");
}

TEST_F(ReceiverTest, EndsByItselfWhenTheServerSaysExiting) {
    ASSERT_TRUE(receiver->Run());
    reply("OK=Exiting");
    ASSERT_TRUE(testutil::waitUntil([&] { return receiver->hasEnded(); }));
    EXPECT_EQ(receiver->pSocket, nullptr);
    // Later replies are not read any more; stopping an ended receiver is fine.
    reply("OK=Nobars=3");
    receiver->Delete();
    receiver->Delete();
    EXPECT_TRUE(recorder.received().empty());
}

TEST_F(ReceiverTest, DamagedFrameAndClosedConnectionPostNothing) {
    ASSERT_TRUE(receiver->Run());
    // A frame cut off by the server closing the connection.
    MSGSOCKET msg('P', "OK=Nobars=12");
    std::string frame;
    ASSERT_TRUE(msg.toFrame(frame));
    sendRaw(frame.substr(0, frame.size() - 3));
    ASSERT_TRUE(receiverReadAll());
    server.close();
    // The receiver waits to be stopped; it neither posts nor ends by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(recorder.received().empty());
    EXPECT_FALSE(receiver->hasEnded());
    receiver->Delete();
    EXPECT_TRUE(receiver->hasEnded());
}

TEST_F(ReceiverTest, BadHeaderPostsNothing) {
    ASSERT_TRUE(receiver->Run());
    const std::string bytes = "abcdefPOK=Nobars=12";
    sendRaw(bytes);
    // The receiver has taken the header.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const int unread = unreadByReceiver();
        return unread >= 0 && unread < static_cast<int>(bytes.size());
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(recorder.received().empty());
}

// Stopping does not wait for the receive time-out: with a receive that would
// wait for minutes, Delete still returns (a hang fails the test by its time-out).
TEST_F(ReceiverTest, StopWakesAWaitingReceive) {
    client.set_timeout_ms(600000);
    ASSERT_TRUE(receiver->Run());
    reply("OK=Nobars=5");
    ASSERT_TRUE(recorder.waitFor(1));
    receiver->Delete();
    EXPECT_TRUE(receiver->hasEnded());
    EXPECT_TRUE(receiver->TestDestroy());
}

TEST(Receiver, WithoutConnectionStopsAtOnce) {
    Recorder recorder;
    CLIENT_SOCKET unconnected;
    TCPReceiver receiver(&recorder, &unconnected, nullptr);
    ASSERT_TRUE(receiver.Run());
    EXPECT_FALSE(receiver.Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    receiver.Delete();
    EXPECT_TRUE(receiver.hasEnded());
    EXPECT_TRUE(recorder.received().empty());
}

TEST(Receiver, NeverStartedIsDeletedSafely) {
    Recorder recorder;
    TCPReceiver receiver(&recorder, nullptr, nullptr);
    receiver.Delete();
    receiver.forwardMessage('e', nullptr);
    receiver.forwardMessage('x', "");
    EXPECT_EQ(recorder.received(), (std::vector<std::string>{"x"}));
}

TEST(Receiver, ParseTCPMessageListsTheFields) {
    TCPReceiver receiver(nullptr, nullptr, nullptr);
    const char data[] = "POK==Nobars=57=";
    std::unique_ptr<DL_LIST> list(receiver.parseTCPMessage(data, sizeof data - 1));
    std::vector<std::string> fields;
    for (DL_ELEMENT* e = list->get_start(); e; e = e->get_next()) fields.push_back(e->getContent());
    EXPECT_EQ(fields, (std::vector<std::string>{"POK", "", "Nobars", "57"}));
    std::unique_ptr<DL_LIST> empty(receiver.parseTCPMessage(data, 0));
    EXPECT_EQ(empty->size(), 0);
}

}  // namespace
