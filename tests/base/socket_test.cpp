/*
 * Tests the TCP message framing of CLIENT_SOCKET and SRVSOCKET. On the wire a frame is six decimal
 * digits giving the length, one operation byte, and the content, where the length counts the
 * operation byte plus the content. The server strips the operation into its own field. The client
 * keeps it as the first content byte and reports operation 'G'. The tests use raw sockets from
 * platform::net as peers, so they can send broken, split or partial frames and read the exact
 * bytes on the wire. They cover timeouts, the content size limit, one peer at a time on the
 * server, peer filtering, interrupt, and sends that never leave half a frame.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clsocket.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "platform/net.h"
#include "tests/common/test_util.h"

namespace net = platform::net;
using Clock = std::chrono::steady_clock;
using Msg = std::unique_ptr<MSGSOCKET>;

namespace {

// Elapsed milliseconds on the steady clock, used for the upper and lower bounds on timeouts.
long msSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Built from lcontent rather than from the terminating NUL, so an empty body compares as "".
std::string contentOf(const MSGSOCKET& m) {
    return std::string(m.content, static_cast<std::size_t>(m.lcontent));
}

// A plain socket that is not a CLIENT_SOCKET of this process.
int rawConnect(int port) {
    // Returns -1, with the socket already closed, when the connect fails.
    int fd = net::tcpSocket();
    if (fd >= 0 && net::connectTo(fd, "127.0.0.1", port) < 0) {
        net::closeSocket(fd);
        return -1;
    }
    return fd;
}

void rawWrite(int fd, const std::string& bytes) {
    ASSERT_EQ(net::sendAll(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
}

// Reads until n bytes are in, the peer closes or nothing comes for waitMs.
std::string rawRead(int fd, std::size_t n, int waitMs = testutil::kPatienceMs) {
    // Each recvSome asks only for the bytes still missing, so nothing past n is consumed.
    std::string out;
    char buf[4096];
    while (out.size() < n && net::waitReadable(fd, waitMs) > 0) {
        long got = net::recvSome(fd, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// A listening plain socket on a free loopback port.
struct RawListener {
    int fd = -1;
    int port = -1;
    // Binding port 0 gets a free port, which localPort reads back.
    RawListener() {
        fd = net::tcpSocket();
        net::bindTo(fd, "127.0.0.1", 0);
        net::listenOn(fd, 5);
        port = net::localPort(fd);
    }
    ~RawListener() { net::closeSocket(fd); }
    int acceptOne() { return net::acceptOne(fd); }
};

struct Server {
    SRVSOCKET srv;
    int port = -1;
    // open(0) lets the system pick the port, and getPort reports it.
    Server() {
        EXPECT_EQ(srv.open(0), 0);
        port = srv.getPort();
    }
    std::future<Msg> recvAsync() {
        // Runs the blocking recv on its own thread, so the test can write to the server while the
        // receive waits.
        return std::async(std::launch::async, [this] { return Msg(srv.recv()); });
    }
    // Connects c and takes its first message, so the server has a peer.
    void connect(CLIENT_SOCKET* c) {
        // The server only accepts a peer inside recv, so a first message has to be sent and
        // received before the server can send to this client.
        ASSERT_GE(c->open("127.0.0.1", port), 0);
        MSGSOCKET hi('P', "hi");
        c->send(&hi, 0);
        Msg in(srv.recv());
        ASSERT_TRUE(in);
    }
};

TEST(ClientSocket, SendPutsTheFrameOnTheWire) {
    RawListener l;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", l.port), 0);
    int peer = l.acceptOne();
    MSGSOCKET play('P', "PLAY");
    // 11 = 6 length digits + 'P' + "PLAY"; the length field is 5 because it counts the operation
    // byte.
    EXPECT_EQ(c.send(&play, 0), 11);
    EXPECT_EQ(rawRead(peer, 11), "000005PPLAY");
    net::closeSocket(peer);
}

TEST(ClientSocket, OpenFailures) {
    CLIENT_SOCKET c;
    RawListener l;
    int closedPort = l.port;
    net::closeSocket(l.fd);
    l.fd = -1;
    // A refused connection and a port above 65535 both give -4, and a name that cannot be resolved
    // gives -3. After these failures the handle stays -1 and no endpoint is recorded as the
    // process's own.
    EXPECT_EQ(c.open("127.0.0.1", closedPort), -4);
    EXPECT_EQ(c.open("127.0.0.1", 70000), -4);
    EXPECT_EQ(c.open("no-such-host.invalid", 17776), -3);
    EXPECT_EQ(c.get_handle(), -1);
    EXPECT_TRUE(CLIENT_SOCKET::ownEndpoints().empty());
}

TEST(ClientSocket, ReceivesTheWholeFrameBody) {
    Server s;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("localhost", s.port), 0);
    MSGSOCKET hello('P', "hello");
    ASSERT_EQ(c.send(&hello, 0), 12);
    Msg in(s.srv.recv());
    ASSERT_TRUE(in);

    MSGSOCKET reply('P', "OK=Exiting");
    EXPECT_EQ(s.srv.send(&reply, 0), 17);
    Msg got(c.recv());
    ASSERT_TRUE(got);
    // On the client side the operation byte stays at the front of the content, so length 11 = 'P'
    // + "OK=Exiting", and the message reports 'G'.
    EXPECT_EQ(got->get_operation(), 'G');
    EXPECT_EQ(got->get_content_length(), 11);
    EXPECT_STREQ(got->get_content(), "POK=Exiting");
}

TEST(ClientSocket, ReceiveTimesOutAfterAboutASecond) {
    RawListener l;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", l.port), 0);
    int peer = l.acceptOne();
    auto t0 = Clock::now();
    // The peer sends nothing, so recv returns null after the client's default timeout of about one
    // second.
    EXPECT_EQ(c.recv(), nullptr);
    long ms = msSince(t0);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 5000);
    net::closeSocket(peer);
}

TEST(ClientSocket, ReceiveReturnsAtOnceAfterTheServerClosed) {
    Server s;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", s.port), 0);
    MSGSOCKET hello('P', "x");
    c.send(&hello, 0);
    Msg in(s.srv.recv());
    s.srv.close();
    // Once the server has closed, each recv sees the end of the stream and returns null without
    // waiting the full timeout.
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        EXPECT_EQ(c.recv(), nullptr);
        EXPECT_LT(msSince(t0), 900);
    }
}

TEST(ClientSocket, FrameCutByTheTimeOutIsCompletedByTheNextReceive) {
    RawListener l;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", l.port), 0);
    int peer = l.acceptOne();
    // Nine of the eleven bytes arrive, so the first recv times out with the partial frame kept.
    // The next write completes it and also carries a second whole frame, which the following recv
    // returns.
    rawWrite(peer, "000005PPL");
    EXPECT_EQ(c.recv(), nullptr);  // the rest is late
    rawWrite(peer, "AY000003POK");
    Msg first(c.recv());
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->content, "PPLAY");
    Msg second(c.recv());
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->content, "POK");
    net::closeSocket(peer);
}

TEST(ClientSocket, TooLongContentIsRefusedAndNothingIsSent) {
    RawListener l;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", l.port), 0);
    int peer = l.acceptOne();
    // MAX_CONTENT plus the operation byte fills the six-digit length exactly (999999), so one byte
    // more cannot be framed. send refuses it with -4 before writing anything, which the 100 ms
    // readability check confirms.
    std::string tooLong(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT) + 1, 'a');
    MSGSOCKET big('P', tooLong.c_str());
    EXPECT_EQ(c.send(&big, 0), -4);
    EXPECT_EQ(net::waitReadable(peer, 100), 0);

    std::string longest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'b');
    MSGSOCKET ok('P', longest.c_str());
    // The reader runs at the same time, because a frame of about a megabyte would fill the socket
    // buffers if nobody drained it.
    auto reader = std::async(std::launch::async, [&] { return rawRead(peer, 6 + 999999); });
    EXPECT_EQ(c.send(&ok, 0), 6 + 999999);
    std::string wire = reader.get();
    ASSERT_EQ(wire.size(), 6u + 999999u);
    EXPECT_EQ(wire.substr(0, 7), "999999P");
    net::closeSocket(peer);
}

TEST(ClientSocket, SendToAStalledPeerGivesUpWithinItsTimeOut) {
    RawListener l;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", l.port), 0);
    int peer = l.acceptOne();  // never reads
    std::string longest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'c');
    MSGSOCKET big('P', longest.c_str());
    int rc = 0;
    long lastMs = 0;
    // Sends full-size frames until the socket buffers are full and send fails. The time of the
    // last, failing send shows that the client's send timeout bounds it.
    for (int i = 0; i < 200 && rc >= 0; ++i) {
        auto t0 = Clock::now();
        rc = c.send(&big, 0);
        lastMs = msSince(t0);
    }
    EXPECT_LT(rc, 0);
    EXPECT_LT(lastMs, 10000);  // the old retry loop could hold the caller for 20 s
    net::closeSocket(peer);
}

// One scripted raw peer for the server: pieces are written with pauseMs between them, and the
// socket may be closed afterwards. content is checked only when a message is expected.
struct ServerCase {
    const char* name;
    std::vector<std::string> pieces;  // written with a pause between them
    int pauseMs;
    bool closeAfter;
    bool expectMessage;
    std::string content;
};

TEST(SrvSocket, ReceiveFromARawPeer) {
    // "000001P" is the smallest valid frame, an operation with empty content. A length of zero, a
    // negative length or a non-digit in the header is rejected. So is a frame that stalls beyond
    // the 1000 ms timeout or ends with a close.
    const ServerCase cases[] = {
        {"empty content", {"000001P"}, 0, false, true, ""},
        {"plain", {"000005PPLAY"}, 0, false, true, "PLAY"},
        {"length zero", {"000000"}, 0, false, false, ""},
        {"five digits then a pause", {"00000"}, 0, false, false, ""},
        {"five digits then close", {"00000"}, 0, true, false, ""},
        {"negative length", {"-00005PPLAY"}, 0, false, false, ""},
        {"letters in the header", {"00x005PPLAY"}, 0, false, false, ""},
        {"short body then a pause", {"000005PPL"}, 0, false, false, ""},
        {"closed at once", {}, 0, true, false, ""},
        {"split byte by byte",
         {"0", "0", "0", "0", "0", "5", "P", "P", "L", "A", "Y"},
         20,
         false,
         true,
         "PLAY"},
        {"header and body apart", {"000005", "PPLAY"}, 100, false, true, "PLAY"},
        {"split inside the body", {"000005PP", "LAY"}, 100, false, true, "PLAY"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        // With 1 s, the byte-by-byte case (10 pauses of 20 ms) and the 100 ms splits finish in
        // time, while the stalled cases time out.
        s.srv.set_timeout(1000);
        int fd = rawConnect(s.port);
        ASSERT_GE(fd, 0);
        auto got = s.recvAsync();
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0) sleepMs(c.pauseMs);
            rawWrite(fd, c.pieces[i]);
        }
        if (c.closeAfter) net::closeSocket(fd);
        Msg m = got.get();
        if (c.expectMessage) {
            ASSERT_TRUE(m);
            EXPECT_EQ(m->get_operation(), 'P');
            EXPECT_EQ(contentOf(*m), c.content);
            // The server also NUL-terminates the content at lcontent.
            EXPECT_EQ(m->content[m->lcontent], '\0');
        } else {
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(s.srv.getRWSocket(), -1);  // a damaged stream is not read on
        }
        if (!c.closeAfter) net::closeSocket(fd);
    }
}

TEST(SrvSocket, TwoFramesInOneWriteComeOneByOne) {
    Server s;
    int fd = rawConnect(s.port);
    // Both frames arrive in one write. The second recv must get the bytes left over from the first
    // instead of reading the socket again.
    rawWrite(fd, "000002PA000003XBC");
    Msg a(s.srv.recv());
    Msg b(s.srv.recv());
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->content, "A");
    EXPECT_EQ(b->operation, 'X');
    EXPECT_STREQ(b->content, "BC");
    net::closeSocket(fd);
}

TEST(SrvSocket, OpenCodes) {
    Server first;
    SRVSOCKET second;
    // A port already in use gives -4, and a port outside 0..65535 gives -1. status reports -1
    // after the failed opens.
    EXPECT_EQ(second.open(first.port), -4);
    EXPECT_EQ(second.open(-1), -1);
    EXPECT_EQ(second.open(65536), -1);
    EXPECT_EQ(second.status(), -1);
}

TEST(SrvSocket, PortCanBeOpenedAgainAfterTheServerClosedFirst) {
    int port;
    {
        Server s;
        port = s.port;
        CLIENT_SOCKET c;
        ASSERT_GE(c.open("127.0.0.1", port), 0);
        MSGSOCKET m('P', "EXIT");
        c.send(&m, 0);
        Msg in(s.srv.recv());
        ASSERT_TRUE(in);
        EXPECT_EQ(s.srv.status(), 0);
        MSGSOCKET reply('P', "OK=Exiting");
        s.srv.send(&reply, 0);
        // Because the server closes first, TIME_WAIT falls on the server's port, which open must
        // still be able to bind again below.
        s.srv.close();  // the server side goes into TIME_WAIT
        Msg r(c.recv());
    }
    SRVSOCKET again;
    EXPECT_EQ(again.open(port), 0);
}

TEST(SrvSocket, SendAfterThePeerHasGoneFailsAndTheProcessLives) {
    // The death test runs the block in a child process. The threadsafe style is used because other
    // tests in this binary create threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SRVSOCKET srv;
            if (srv.open(0) != 0) std::_Exit(2);
            CLIENT_SOCKET c;
            // Only the sends themselves may keep the signal away.
            std::signal(SIGPIPE, SIG_DFL);
            if (c.open("127.0.0.1", srv.getPort()) < 0) std::_Exit(3);
            MSGSOCKET hi('P', "hi");
            c.send(&hi, 0);
            delete srv.recv();
            c.close();
            MSGSOCKET reply('P', "INFO=Play over");
            int rc = 0;
            for (int i = 0; i < 100 && rc >= 0; ++i) {
                // Sends every 10 ms until one fails, because the first sends after the client
                // closed can still succeed. Exit code 0 means a send failed and SIGPIPE did not
                // kill the process, 4 means no send ever failed, and 2 or 3 mean the setup failed.
                rc = srv.send(&reply, 0);
                if (rc >= 0) SRVSOCKET::milli_sleep(10);
            }
            std::_Exit(rc < 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SrvSocket, TooLongContentIsRefusedAndNothingIsSent) {
    Server s;
    CLIENT_SOCKET c;
    ASSERT_GE(c.open("127.0.0.1", s.port), 0);
    MSGSOCKET hi('P', "hi");
    c.send(&hi, 0);
    Msg in(s.srv.recv());
    std::string tooLong(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT) + 1, 'a');
    MSGSOCKET big('P', tooLong.c_str());
    // The refused frame writes nothing, so the client's recv finds no data and times out.
    EXPECT_EQ(s.srv.send(&big, 0), -4);
    EXPECT_EQ(c.recv(), nullptr);

    std::string longest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'b');
    MSGSOCKET ok('P', longest.c_str());
    EXPECT_EQ(s.srv.send(&ok, 0), 6 + 999999);
    Msg got;
    // Several receives are allowed, because a frame of about a megabyte may not arrive within one
    // receive timeout, and the partial frame carries over.
    for (int i = 0; i < 5 && !got; ++i) got.reset(c.recv());
    ASSERT_TRUE(got);
    // 999999 = the operation byte, kept at the front of the client's content, plus MAX_CONTENT
    // letters.
    EXPECT_EQ(got->lcontent, 999999);
    EXPECT_EQ(got->content[0], 'P');
    EXPECT_EQ(std::string(got->content + 1), longest);
}

TEST(SrvSocket, SecondClientWaitsUntilTheFirstHasGone) {
    Server s;
    CLIENT_SOCKET c1, c2;
    ASSERT_GE(c1.open("127.0.0.1", s.port), 0);
    MSGSOCKET one('P', "one");
    c1.send(&one, 0);
    Msg m(s.srv.recv());
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->content, "one");

    // The server serves one peer at a time. c2's connection is completed by the kernel backlog and
    // its 10-byte send is buffered, but nothing is answered until c1 is gone.
    ASSERT_GE(c2.open("127.0.0.1", s.port), 0);  // waits in the backlog
    MSGSOCKET two('P', "two");
    EXPECT_EQ(c2.send(&two, 0), 10);
    MSGSOCKET r1('P', "OK=one");
    s.srv.send(&r1, 0);
    Msg g1(c1.recv());
    ASSERT_TRUE(g1);
    EXPECT_STREQ(g1->content, "POK=one");
    c2.set_timeout_ms(200);
    EXPECT_EQ(c2.recv(), nullptr);

    MSGSOCKET three('P', "three");
    c1.send(&three, 0);
    m.reset(s.srv.recv());
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->content, "three");  // still the first client

    c1.close();
    // The first recv after c1 closes reports the end of that stream. Only the next recv accepts c2
    // and reads the frame it had already queued.
    EXPECT_EQ(s.srv.recv(), nullptr);  // the first client has gone
    m.reset(s.srv.recv());             // now the second one is taken
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->content, "two");
    MSGSOCKET r2('P', "OK=two");
    s.srv.send(&r2, 0);
    c2.set_timeout_ms(1000);
    Msg g2(c2.recv());
    ASSERT_TRUE(g2);
    EXPECT_STREQ(g2->content, "POK=two");
}

TEST(SrvSocket, FramesFromTwoThreadsArriveWhole) {
    Server s;
    CLIENT_SOCKET c;
    ASSERT_NO_FATAL_FAILURE(s.connect(&c));

    const int perThread = 3000;
    // The two senders take turns on srv.send through this lock. The test then checks that the
    // client still rebuilds every frame whole and in each thread's order.
    std::mutex replyLock;
    // Bodies have lengths that vary from frame to frame, (i*37) % 3000 letters, so frames land on
    // different buffer boundaries.
    auto text = [](int t, int i) {
        return "INFO=T" + std::to_string(t) + ":" + std::to_string(i) + ":" +
               std::string(static_cast<std::size_t>((i * 37) % 3000), static_cast<char>('a' + t));
    };
    auto sender = [&](int t) {
        for (int i = 0; i < perThread; ++i) {
            MSGSOCKET m('P', text(t, i).c_str());
            std::lock_guard<std::mutex> lock(replyLock);
            ASSERT_GT(s.srv.send(&m, 0), 0);
        }
    };
    std::thread a(sender, 0), b(sender, 1);
    int next[2] = {0, 0};
    int received = 0;
    auto t0 = Clock::now();
    // The 60 s cap ends the loop if frames are lost, instead of letting it wait forever on null
    // receives.
    while (received < 2 * perThread && msSince(t0) < 60000) {
        Msg m(c.recv());
        if (!m) continue;
        std::string body(m->content, static_cast<std::size_t>(m->lcontent));
        ASSERT_GE(body.size(), 8u);
        // Index 7 is the thread digit: the kept operation byte 'P' plus "INFO=T" take up the first
        // seven characters.
        int t = body[7] - '0';
        ASSERT_TRUE(t == 0 || t == 1) << body.substr(0, 20);
        ASSERT_EQ(body, "P" + text(t, next[t]));
        ++next[t];
        ++received;
    }
    a.join();
    b.join();
    EXPECT_EQ(received, 2 * perThread);
}

TEST(SrvSocket, OnlyTheProcessOwnClientIsServed) {
    Server s;
    // Only connections from this process's own CLIENT_SOCKETs are served. The raw peer's frame is
    // never delivered, and its connection is closed.
    s.srv.allowOwnClientsOnly();
    int foreign = rawConnect(s.port);
    ASSERT_GE(foreign, 0);
    rawWrite(foreign, "000005PWRITE");

    CLIENT_SOCKET own;
    ASSERT_GE(own.open("127.0.0.1", s.port), 0);
    EXPECT_TRUE(CLIENT_SOCKET::isOwnEndpoint(net::localAddress(own.get_handle())));
    MSGSOCKET play('P', "PLAY");
    own.send(&play, 0);
    Msg m(s.srv.recv());
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->content, "PLAY");
    // Shows that the connection being served is the own client's, by comparing its peer address
    // with that client's local address.
    EXPECT_EQ(net::peerAddress(s.srv.getRWSocket()), net::localAddress(own.get_handle()));

    // The foreign peer was closed: it reads the end of the stream (or a reset).
    char c;
    ASSERT_GT(net::waitReadable(foreign, testutil::kPatienceMs), 0);
    EXPECT_LE(net::recvSome(foreign, &c, 1), 0);
    net::closeSocket(foreign);

    std::string ep = net::localAddress(own.get_handle());
    own.close();
    // close removes the endpoint from the process's record of its own endpoints.
    EXPECT_FALSE(CLIENT_SOCKET::isOwnEndpoint(ep));
}

TEST(SrvSocket, AcceptWaitsForAnAllowedPeer) {
    Server s;
    std::atomic<int> asked{0};
    // The filter is called with "address:port". It turns down the first peer it sees and accepts
    // the second, so exactly two calls are made before "ok" is read.
    s.srv.setAllowedPeer([&](const std::string& peer) {
        ++asked;
        return peer.rfind("127.0.0.1:", 0) == 0 && asked > 1;
    });
    int first = rawConnect(s.port);
    int second = rawConnect(s.port);
    rawWrite(second, "000003Pok");
    Msg m(s.srv.recv());
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->content, "ok");
    EXPECT_EQ(asked.load(), 2);
    net::closeSocket(first);
    net::closeSocket(second);
}

TEST(SrvSocket, InterruptWakesAWaitingAcceptAndStaysInForce) {
    Server s;
    auto got = s.recvAsync();  // no client: waits in accept
    sleepMs(100);
    auto t0 = Clock::now();
    // interrupt wakes the recv that is blocked in accept, which returns null well within 2 s.
    s.srv.interrupt();
    EXPECT_EQ(got.get(), nullptr);
    EXPECT_LT(msSince(t0), 2000);
    CLIENT_SOCKET c;
    c.open("127.0.0.1", s.port);
    t0 = Clock::now();
    // After an interrupt, recv returns null at once even though a client is waiting to be
    // accepted.
    EXPECT_EQ(s.srv.recv(), nullptr);  // does not wait for anyone again
    EXPECT_LT(msSince(t0), 2000);
}

TEST(SrvSocket, InterruptWakesAWaitingReceiveAndSend) {
    Server s;
    // With a 60 s send timeout, only the interrupt can end the blocked send within the 5 s bound.
    s.srv.send_timeout_ms = 60000;
    CLIENT_SOCKET c;
    ASSERT_NO_FATAL_FAILURE(s.connect(&c));

    // The client reads nothing, so the sender soon waits for room.
    std::string longest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'd');
    std::atomic<int> lastRc{0};
    std::thread sender([&] {
        MSGSOCKET big('P', longest.c_str());
        for (int i = 0; i < 1000; ++i) {
            int rc = s.srv.send(&big, 0);
            lastRc = rc;
            if (rc < 0) break;
        }
    });
    auto receiver = s.recvAsync();
    sleepMs(500);
    auto t0 = Clock::now();
    s.srv.interrupt();
    sender.join();
    EXPECT_EQ(receiver.get(), nullptr);
    EXPECT_LT(lastRc.load(), 0);
    EXPECT_LT(msSince(t0), 5000);
}

TEST(SrvSocket, SendToAClientThatStopsReadingFailsAndNeverCutsAFrame) {
    Server s;
    // A short send timeout makes the sends fail soon after the client stops reading.
    s.srv.send_timeout_ms = 300;
    CLIENT_SOCKET c;
    ASSERT_NO_FATAL_FAILURE(s.connect(&c));

    std::string longest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'e');
    MSGSOCKET big('P', longest.c_str());
    int sent = 0;
    int rc = 0;
    for (int i = 0; i < 1000 && rc >= 0; ++i) {
        rc = s.srv.send(&big, 0);
        if (rc > 0) ++sent;
    }
    EXPECT_LT(rc, 0);

    // What the client gets is whole frames, then the end of the stream.
    int whole = 0;
    // Reads until the end of the stream, allowing up to 5 more receives than frames sent. Every
    // frame must be whole, and at most one more than counted may arrive, from the send that
    // reported failure.
    for (int i = 0; i < sent + 5; ++i) {
        Msg m(c.recv());
        if (!m) break;
        ASSERT_EQ(m->lcontent, 999999);
        ASSERT_EQ(std::string(m->content + 1), longest);
        ++whole;
    }
    EXPECT_GE(whole, sent);
    EXPECT_LE(whole, sent + 1);
}

}  // namespace
