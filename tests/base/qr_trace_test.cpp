/*
 * Tests the QR_TRACE tracing channels, which write each message as one timestamped line to a file,
 * or as one UDP datagram, together with the process-wide QR_TRACE_ADMIN registry that can switch
 * registered channels on and off. File-channel lines are a 12-character clock stamp, two blanks,
 * the message and a newline, so a one-character message returns 16. UDP lines are the stamp, a
 * blank, the channel id, a blank, the message and a newline. Most tests build a channel, call its
 * trace overloads, and then read back the file or the datagram and check the length that trace
 * returned.
 */
#include "base/qr_trace.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_util.h"

namespace {

// Matches the 12-character stamp HH:MM:SS.mmm loosely, because only its shape can be checked, not
// the actual clock value.
const char* const kTime = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}";

// Splits on newlines; a trailing newline does not add an empty last element, so the result has one
// entry per written line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Message part of a file channel's line: after the time and two blanks.
std::string messageOf(const std::string& line) { return line.size() >= 14 ? line.substr(14) : ""; }

// Gives each test a fresh temporary directory that is removed afterwards, so log files from
// different tests never meet.
class QrTraceTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = testutil::makeTempDir("quorin-trace"); }
    void TearDown() override { testutil::removeTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// A UDP socket on the loopback address at a port of its own.
class UdpReceiver {
public:
    int fd = -1;
    int port = 0;

    // Binding to port 0 lets the kernel pick a free port, and getsockname reads that port back for
    // the channel under test. The 10 s receive timeout keeps a lost datagram from hanging the
    // test.
    UdpReceiver() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~UdpReceiver() { close(fd); }

    // The buffer is larger than any UDP datagram, so a datagram is never cut. On a timeout or
    // error the marker string comes back, which then fails whatever comparison follows.
    std::string receive() {
        char buf[70000];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n < 0 ? std::string("<nothing>") : std::string(buf, static_cast<size_t>(n));
    }
};

// Checks the global defaults that channels fall back to before any test changes them.
TEST(QrTraceGlobals, Defaults) {
    EXPECT_STREQ("localhost", log_udpServer);
    EXPECT_EQ(9514, log_udpPort);
    EXPECT_EQ(1, log_level);
}

// The global host copy keeps at most 31 characters, and a null argument leaves it unchanged. The
// saved value is put back so later tests see the default.
TEST(QrTraceGlobals, UdpServerCopyIsBounded) {
    std::string saved = log_udpServer;
    std::string host40(40, 'h');
    setLogUdpServer(host40.c_str());
    EXPECT_EQ(std::string(31, 'h'), std::string(log_udpServer));
    setLogUdpServer(nullptr);
    EXPECT_EQ(std::string(31, 'h'), std::string(log_udpServer));
    setLogUdpServer(saved.c_str());
    EXPECT_EQ(saved, log_udpServer);
}

// Opening a file channel empties an existing file. A file channel has no socket, port or UDP host,
// and its id is the empty string.
TEST_F(QrTraceTest, FileChannelTruncatesAndWritesLines) {
    std::string fn = path("midiimpl.log");
    testutil::writeFile(fn, "old content that must go\n");
    QR_TRACE trace(fn.c_str());
    EXPECT_STREQ("", trace.getId());
    EXPECT_EQ(-1, trace.sock);
    EXPECT_EQ(-1, trace.udpPort);
    EXPECT_EQ(nullptr, trace.udpServer);
    EXPECT_STREQ(fn.c_str(), trace.filename);
    EXPECT_EQ("", testutil::readFile(fn));

    EXPECT_EQ(16, trace.trace("a"));
    EXPECT_EQ(16, trace.trace("b"));
    EXPECT_EQ(2u, trace.count);
    std::vector<std::string> lines = linesOf(testutil::readFile(fn));
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(kTime) + "  a"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string(kTime) + "  b"))) << lines[1];
}

// The message is not used as a printf format, so the % signs come out unchanged. A 100003-byte
// message is written whole: 14 prefix bytes plus the newline give the expected size + 15.
TEST_F(QrTraceTest, MessagesAreWrittenLiterallyAndWhole) {
    std::string fn = path("literal.log");
    QR_TRACE trace(fn.c_str());
    std::string big(100000, 'm');
    big += "END";
    trace.trace("%s%n%x %d");
    EXPECT_EQ(static_cast<int>(big.size()) + 15, trace.trace(big.c_str()));
    std::vector<std::string> lines = linesOf(testutil::readFile(fn));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("%s%n%x %d", messageOf(lines[0]));
    EXPECT_EQ(big, messageOf(lines[1]));
}

// Each case is applied in turn, and the file is reread to check that exactly the listed lines were
// added after the ones already seen. A case with no lines proves that a null message or null
// string value writes nothing.
TEST_F(QrTraceTest, ValueOverloadsAppendTheirValue) {
    std::string fn = path("values.log");
    QR_TRACE trace(fn.c_str());
    struct Case {
        std::function<void(QR_TRACE&)> call;
        std::vector<std::string> lines;
    } const cases[] = {
        {[](QR_TRACE& t) { t.trace("m", 7); }, {"m7"}},
        {[](QR_TRACE& t) { t.trace("m", 3, 4); }, {"m3 4"}},
        {[](QR_TRACE& t) { t.tracex("m", 255L); }, {"m000000ff"}},
        {[](QR_TRACE& t) { t.trace("m", -5L); }, {"m-5"}},
        {[](QR_TRACE& t) { t.trace("m", 1.5f); }, {"m1.500000"}},
        {[](QR_TRACE& t) { t.trace("m", 1e30f); }, {"m1000000015047466219876688855040.000000"}},
        {[](QR_TRACE& t) { t.trace("m", 4000000000u); }, {"m4000000000"}},
        {[](QR_TRACE& t) { t.trace("m", 18446744073709551615ul); }, {"m18446744073709551615"}},
        {[](QR_TRACE& t) { t.trace("m", 'c'); }, {"mc"}},
        {[](QR_TRACE& t) { t.trace("m", "text"); }, {"mtext"}},
        {[](QR_TRACE& t) { t.traceLF("m"); }, {"m", ""}},
        {[](QR_TRACE& t) { t.trace("m", static_cast<const char*>(nullptr)); }, {}},
        {[](QR_TRACE& t) { t.trace(nullptr, 7); }, {}},
        {[](QR_TRACE& t) { t.trace(nullptr, "v"); }, {}},
        {[](QR_TRACE& t) { t.tracex(nullptr, 1L); }, {}},
        {[](QR_TRACE& t) { t.traceLF(nullptr); }, {}},
    };
    // seen counts the lines already checked, so each case only looks at the lines it added.
    size_t seen = 0;
    for (const Case& c : cases) {
        c.call(trace);
        std::vector<std::string> lines = linesOf(testutil::readFile(fn));
        ASSERT_EQ(seen + c.lines.size(), lines.size());
        for (size_t i = 0; i < c.lines.size(); i++) {
            // An empty expected entry stands for the blank line that traceLF adds, and it is
            // compared as the whole raw line because that line has no stamp.
            std::string got = c.lines[i].empty() ? lines[seen + i] : messageOf(lines[seen + i]);
            EXPECT_EQ(c.lines[i], got);
        }
        seen = lines.size();
    }
    // trace with a null message reports -1.
    EXPECT_EQ(-1, trace.trace(nullptr));
}

// When the file cannot be opened, because its directory is missing or there is no name, ofd stays
// -1 and every trace returns -1.
TEST_F(QrTraceTest, FileThatCannotBeCreated) {
    QR_TRACE trace(path("missing/dir/x.log").c_str());
    EXPECT_EQ(-1, trace.ofd);
    EXPECT_EQ(-1, trace.trace("a"));
    QR_TRACE noName(static_cast<const char*>(nullptr));
    EXPECT_EQ(-1, noName.trace("a"));
}

// The default channel writes qr_trace.log in the current directory, so the test changes into the
// temporary directory first. getcwd with a null buffer allocates the path, which is why free is
// needed.
TEST_F(QrTraceTest, DefaultChannelWritesQrTraceLog) {
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, old);
    ASSERT_EQ(0, chdir(dir.c_str()));
    {
        // The inner scope destroys the channel before the file is read.
        QR_TRACE trace;
        EXPECT_EQ(16, trace.trace("a"));
    }
    EXPECT_EQ(0, chdir(old));
    free(old);
    EXPECT_EQ(1u, linesOf(testutil::readFile(path("qr_trace.log"))).size());
}

// A disabled channel returns -1 and writes nothing. A null channel is never allowed, and allow on
// null has no effect, so the file holds only the "b" line.
TEST_F(QrTraceTest, DisabledChannelWritesNothing) {
    std::string fn = path("off.log");
    QR_TRACE trace(fn.c_str());
    QR_TRACE_ADMIN* admin = trace.getAdmin();
    admin->allow(&trace, 0);
    EXPECT_EQ(0, admin->isAllowed(&trace));
    EXPECT_EQ(-1, trace.trace("a"));
    admin->allow(&trace, 1);
    EXPECT_EQ(16, trace.trace("b"));
    EXPECT_EQ(0, admin->isAllowed(nullptr));
    admin->allow(nullptr, 0);
    EXPECT_EQ(1u, linesOf(testutil::readFile(fn)).size());
    // UDP_send on a channel without a socket returns 0.
    EXPECT_EQ(0, trace.UDP_send("x"));
}

// 20 = 12 stamp + " midi x\n" (8 bytes). Cutting off the first 12 bytes leaves only the part that
// does not depend on the clock.
TEST(QrTraceUdp, DatagramPerLine) {
    UdpReceiver receiver;
    QR_TRACE trace("midi", "localhost", receiver.port);
    EXPECT_EQ(-1, trace.ofd);
    EXPECT_EQ(nullptr, trace.filename);
    EXPECT_STREQ("localhost", trace.udpServer);
    EXPECT_GE(trace.sock, 0);

    EXPECT_EQ(20, trace.trace("x"));
    std::string got = receiver.receive();
    EXPECT_EQ(20u, got.size());
    EXPECT_TRUE(std::regex_match(got, std::regex(std::string(kTime) + " midi x\n"))) << got;

    trace.trace("n=", 42);
    EXPECT_EQ(" midi n=42\n", receiver.receive().substr(12));
}

// A null host falls back to localhost. With the two-character id, one line is 18 bytes.
TEST(QrTraceUdp, NullHostIsLocalhost) {
    UdpReceiver receiver;
    QR_TRACE trace("id", static_cast<const char*>(nullptr), receiver.port);
    EXPECT_STREQ("localhost", trace.udpServer);
    EXPECT_EQ(18, trace.trace("x"));
    EXPECT_EQ(18u, receiver.receive().size());
}

// A host that cannot be resolved makes every line fail with -2 but leaves the channel working, and
// setting a new host brings sending back.
TEST(QrTraceUdp, UnresolvableHostFailsEachLineAndStaysUsable) {
    UdpReceiver receiver;
    QR_TRACE trace("midi", "nohost.invalid", receiver.port);
    EXPECT_EQ(-2, trace.trace("x"));
    EXPECT_EQ(-2, trace.trace("y"));
    trace.setUDPServer("127.0.0.1");
    EXPECT_EQ(20, trace.trace("z"));
    EXPECT_EQ(" midi z\n", receiver.receive().substr(12));
}

// A 100000-byte message cannot fit in one datagram, so the send fails with -1, and the next line
// is still delivered.
TEST(QrTraceUdp, FailedSendDoesNotStopTheChannel) {
    UdpReceiver receiver;
    QR_TRACE trace("midi", "127.0.0.1", receiver.port);
    std::string tooBig(100000, 'x');
    EXPECT_EQ(-1, trace.trace(tooBig.c_str()));
    EXPECT_EQ(20, trace.trace("a"));
    EXPECT_EQ(" midi a\n", receiver.receive().substr(12));
}

// The per-channel host copy keeps at most 127 characters, both in the constructor and in
// setUDPServer.
TEST(QrTraceUdp, HostNameCopyIsBounded) {
    std::string host(200, 'h');
    QR_TRACE trace("id", host.c_str(), 9);
    EXPECT_EQ(std::string(127, 'h'), std::string(trace.udpServer));
    trace.setUDPServer(host.c_str());
    EXPECT_EQ(127u, std::strlen(trace.udpServer));
}

// The (id, port) constructor takes its host from UDPSERVER; an empty or missing variable gives
// localhost. The variable's earlier state is restored at the end.
TEST(QrTraceUdp, HostFromEnvironment) {
    const char* saved = std::getenv("UDPSERVER");
    std::string savedValue = saved ? saved : "";
    struct {
        const char* value;
        const char* host;
    } const cases[] = {{"127.0.0.1", "127.0.0.1"}, {"", "localhost"}, {nullptr, "localhost"}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("UDPSERVER", c.value, 1);
        } else {
            unsetenv("UDPSERVER");
        }
        QR_TRACE trace("env", 9514);
        EXPECT_STREQ(c.host, trace.udpServer);
        EXPECT_EQ(9514, trace.udpPort);
        EXPECT_STREQ("env", trace.getId());
    }
    if (saved) {
        setenv("UDPSERVER", savedValue.c_str(), 1);
    } else {
        unsetenv("UDPSERVER");
    }
}

// The registry is process-wide; the test works on an emptied copy and puts the
// other tests' registrations back afterwards.
class QrTraceAdminTest : public QrTraceTest {
protected:
    // Initialised when the fixture is built, before SetUp empties the registry, so it holds the
    // registrations made by other tests.
    QR_TRACE_ADMIN saved = *QR_TRACE_ADMIN::Instance();

    void SetUp() override {
        QrTraceTest::SetUp();
        QR_TRACE_ADMIN* admin = QR_TRACE_ADMIN::Instance();
        // All 32 slots are cleared, along with the counter, so the test starts from an empty
        // registry.
        for (int i = 0; i < 32; i++) {
            admin->pointers[i] = nullptr;
            admin->ids[i] = nullptr;
        }
        admin->noRegistered = 0;
    }
    void TearDown() override {
        *QR_TRACE_ADMIN::Instance() = saved;
        QrTraceTest::TearDown();
    }
};

// Destroying a channel clears its slot, but noRegistered stays at 1. After 15 more channels the
// counter is at 16, and a seventeenth channel is left out of the registry yet still works.
TEST_F(QrTraceAdminTest, RegistryStopsAtSixteenAndForgetsDestroyedChannels) {
    QR_TRACE_ADMIN* admin = QR_TRACE_ADMIN::Instance();
    {
        QR_TRACE gone("gone", "localhost", 9);
        EXPECT_EQ(&gone, admin->pointers[0]);
        EXPECT_STREQ("gone", admin->ids[0]);
    }
    EXPECT_EQ(nullptr, admin->pointers[0]);
    EXPECT_EQ(nullptr, admin->ids[0]);
    EXPECT_EQ(1, admin->noRegistered);

    std::vector<std::unique_ptr<QR_TRACE>> channels;
    for (int i = 1; i < 16; i++) {
        std::string id = "chan" + std::to_string(i);
        channels.push_back(std::make_unique<QR_TRACE>(id.c_str(), "localhost", 9));
    }
    EXPECT_EQ(16, admin->noRegistered);
    std::string fn = path("seventeenth.log");
    QR_TRACE seventeenth(fn.c_str());
    EXPECT_EQ(16, admin->noRegistered);
    for (QR_TRACE* p : admin->pointers) EXPECT_NE(&seventeenth, p);
    EXPECT_EQ(16, seventeenth.trace("a"));

    EXPECT_EQ(channels[0].get(), admin->getObject("chan1"));
    EXPECT_EQ(channels[8].get(), admin->getObject("chan9"));
    // getObject matches a prefix of the id. "cha" fits every chanN, and chan1 comes back because
    // it was registered first.
    EXPECT_EQ(channels[0].get(), admin->getObject("cha"));
    EXPECT_EQ(nullptr, admin->getObject("gone"));
    EXPECT_EQ(nullptr, admin->getObject(nullptr));

    // allowAll only reaches registered channels, so the unregistered seventeenth channel keeps
    // writing: 44 = 14 + 29 message bytes + newline.
    admin->allowAll(0);
    EXPECT_EQ(-1, channels[3]->trace("x"));
    EXPECT_EQ(44, seventeenth.trace("not registered, still enabled"));
    admin->allowAll(1);
    EXPECT_EQ(1, admin->isAllowed(channels[3].get()));
}

// Lines of many threads on one channel never tear or interleave, also while
// other channels are being made on those threads.
TEST_F(QrTraceTest, ConcurrentLinesStayWhole) {
    // Each thread writes 200 copies of its own letter followed by its counter. A line therefore
    // identifies its thread, and the counter must come out in order for each thread.
    const int kThreads = 8;
    const int kLines = 1000;
    std::string fn = path("threads.log");
    QR_TRACE shared(fn.c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            // Each thread also builds its own channel, so registration runs at the same time as
            // the shared channel is writing.
            QR_TRACE own(path("own" + std::to_string(t)).c_str());
            std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; i++) {
                shared.trace(body.c_str(), i);
                if (i % 100 == 0) own.trace("x");
            }
        });
    }
    for (auto& th : threads) th.join();

    std::vector<std::string> lines = linesOf(testutil::readFile(fn));
    ASSERT_EQ(static_cast<size_t>(kThreads * kLines), lines.size());
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        std::string msg = messageOf(line);
        // 201 bytes is the shortest whole line: the 200 letters plus at least one digit. A torn
        // line fails here or in the exact comparison below.
        ASSERT_GE(msg.size(), 201u) << line;
        int t = msg[0] - 'a';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(std::string(200, msg[0]) + std::to_string(next[t]), msg);
        next[t]++;
    }
}

}  // namespace
