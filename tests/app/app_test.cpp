/*
 * Tests for the program's start-up pieces. They cover command-line parsing and storing the result
 * in the config, reading the trace and synth settings from an ini map, the writability check for
 * the config file, and the loopback UDP command listener with its field splitting. They also check
 * the shipped language and instrument files. The trace tests change the process-wide UDP receiver,
 * so their fixture saves it first and restores it afterwards. The socket tests bind to port 0 and
 * read back the port the system chose.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/UDPCmdListener.h"
#include "app/cmdline.h"
#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "base/qr_trace.h"
#include "tests/common/test_util.h"

namespace {

using quorinapp::CommandLine;

// One parse case: the argument list and the three values the parse must yield from it.
struct CmdCase {
    std::vector<std::string> args;
    bool hasLanguage;
    std::string language;
    bool verbose;
};

// Googletest uses this to show a failing case; only the arguments are printed.
void PrintTo(const CmdCase& c, std::ostream* os) {
    *os << "args";
    for (const std::string& a : c.args) *os << " " << a;
}

class CommandLineTest : public ::testing::TestWithParam<CmdCase> {};

TEST_P(CommandLineTest, SwitchesAndValues) {
    const CmdCase& c = GetParam();
    CommandLine cmd = quorinapp::parseCommandLine(c.args);
    EXPECT_EQ(cmd.hasLanguage, c.hasLanguage);
    EXPECT_EQ(cmd.language, c.language);
    EXPECT_EQ(cmd.verbose, c.verbose);
}

// In the last case, "-lv", "--v" and a bare "v" set nothing: only the separate switches -l and -v
// are recognised.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CmdCase{{}, false, "", false}, CmdCase{{"-l", "de"}, true, "de", false},
                      // The switch is compared without case, the value stored as given.
                      CmdCase{{"-L", "De"}, true, "De", false},
                      // "-l" as the last argument changes nothing.
                      CmdCase{{"-l"}, false, "", false}, CmdCase{{"-V"}, false, "", true},
                      // The value after -l is examined again: tracing goes on, but a
                      // switch is never stored as the language.
                      CmdCase{{"-l", "-v"}, false, "", true},
                      CmdCase{{"-v", "-l", "fr"}, true, "fr", true},
                      // The last language wins; other arguments are ignored.
                      CmdCase{{"song.mid", "-l", "de", "-l", "en", "x"}, true, "en", false},
                      CmdCase{{"-lv", "--v", "v"}, false, "", false}));

// A filled command line writes language and logging under "general". An empty one leaves the
// stored language alone and adds no logging value, and a null config must simply be tolerated.
TEST(CommandLineApply, StoresLanguageAndLogging) {
    IniFileWx config;
    CommandLine cmd;
    cmd.hasLanguage = true;
    cmd.language = "de";
    cmd.verbose = true;
    quorinapp::applyCommandLine(cmd, &config);
    EXPECT_STREQ(config.get("general", "language"), "de");
    EXPECT_STREQ(config.get("general", "logging"), "1");

    IniFileWx untouched;
    untouched.add("general", "language", "fr");
    quorinapp::applyCommandLine(CommandLine{}, &untouched);
    EXPECT_STREQ(untouched.get("general", "language"), "fr");
    EXPECT_STREQ(untouched.get("general", "logging"), "");
    quorinapp::applyCommandLine(cmd, nullptr);
}

// The trace receiver is process-wide state: every case restores it.
class TraceConfigTest : public ::testing::Test {
protected:
    std::string savedServer;
    int savedPort = 0;
    void SetUp() override {
        savedServer = log_udpServer;
        savedPort = log_udpPort;
        // Known values, so each case can see whether readTraceConfig replaced the receiver.
        setLogUdpServer("localhost");
        log_udpPort = 9514;
    }
    void TearDown() override {
        setLogUdpServer(savedServer.c_str());
        log_udpPort = savedPort;
    }
};

// With no map the result is -1 and the level is left as it was.
TEST_F(TraceConfigTest, NoMap) {
    int level = 7;
    EXPECT_EQ(quorinapp::readTraceConfig(nullptr, &level), -1);
    EXPECT_EQ(level, 7);
}

// When the logging key is missing, or present but empty, the result is 0. The receiver keys are
// then not read, even though they are present.
TEST_F(TraceConfigTest, MissingLoggingKeepsTheReceiver) {
    IniFileWx config;
    config.add("general", "udpserver", "tracehost");
    config.add("general", "udpport", "7000");
    int level = 0;
    EXPECT_EQ(quorinapp::readTraceConfig(&config, &level), 0);
    EXPECT_STREQ(log_udpServer, "localhost");
    EXPECT_EQ(log_udpPort, 9514);
    config.add("general", "logging", "");
    EXPECT_EQ(quorinapp::readTraceConfig(&config, &level), 0);
    EXPECT_STREQ(log_udpServer, "localhost");
}

// Logging "0" still counts as set: the result is 1, the level becomes 0, and both receiver keys
// are taken over.
TEST_F(TraceConfigTest, LoggingZeroReadsTheReceiver) {
    IniFileWx config;
    config.add("general", "logging", "0");
    config.add("general", "udpserver", "tracehost");
    config.add("general", "udpport", "7000");
    int level = 5;
    EXPECT_EQ(quorinapp::readTraceConfig(&config, &level), 1);
    EXPECT_EQ(level, 0);
    EXPECT_STREQ(log_udpServer, "tracehost");
    EXPECT_EQ(log_udpPort, 7000);
}

// A 40-character host name is cut to 31 characters. An empty port keeps 9514. A logging value that
// is not a number gives level 0 but still returns 1.
TEST_F(TraceConfigTest, LevelAndLongHostName) {
    IniFileWx config;
    config.add("general", "logging", "2");
    config.add("general", "udpserver", std::string(40, 'h').c_str());
    config.add("general", "udpport", "");
    int level = 0;
    EXPECT_EQ(quorinapp::readTraceConfig(&config, &level), 1);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(std::string(log_udpServer), std::string(31, 'h'));
    EXPECT_EQ(log_udpPort, 9514);
    config.replace("general", "logging", "abc");
    EXPECT_EQ(quorinapp::readTraceConfig(&config, &level), 1);
    EXPECT_EQ(level, 0);
}

// Missing keys give empty strings and a negative gain. The section and key names match regardless
// of case ("Synth", "WavFile"), and a value with a blank is kept whole. A gain of "x", "-1" or
// "11" is refused and gives a negative gain, while 0.8 is taken.
TEST(SynthConfig, KeysAndDefaults) {
    IniFileWx config;
    quorinapp::SynthConfig none = quorinapp::readSynthConfig(&config);
    EXPECT_EQ(none.soundFont, "");
    EXPECT_EQ(none.wavFile, "");
    EXPECT_LT(none.gain, 0);
    config.add("synth", "soundfont", "/sf/my font.sf2");
    config.add("Synth", "WavFile", "out.wav");
    config.add("synth", "driver", "none");
    config.add("synth", "gain", "0.8");
    quorinapp::SynthConfig s = quorinapp::readSynthConfig(&config);
    EXPECT_EQ(s.soundFont, "/sf/my font.sf2");
    EXPECT_EQ(s.wavFile, "out.wav");
    EXPECT_EQ(s.audioDriver, "none");
    EXPECT_DOUBLE_EQ(s.gain, 0.8);
    for (const char* bad : {"x", "-1", "11"}) {
        config.replace("synth", "gain", bad);
        EXPECT_LT(quorinapp::readSynthConfig(&config).gain, 0) << bad;
    }
}

// Each case gets its own temporary directory. TearDown gives the file back mode 0600 before the
// tree is removed, since one case takes away all its permissions.
class ConfigFileTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = testutil::makeTempDir("quorin-app"); }
    void TearDown() override {
        chmod((dir + "/quorin.ini").c_str(), 0600);
        testutil::removeTree(dir);
    }
};

// The root check is skipped for root, because root can read a file whatever its mode.
TEST_F(ConfigFileTest, WritableUnlessUnreadable) {
    std::string path = dir + "/quorin.ini";
    EXPECT_TRUE(quorinapp::configWritable(path)) << "missing file";
    testutil::writeFile(path, "[general]\r\nport=1\r\n");
    EXPECT_TRUE(quorinapp::configWritable(path));
    testutil::writeFile(path, "");
    EXPECT_TRUE(quorinapp::configWritable(path)) << "empty file";
    if (geteuid() != 0) {
        chmod(path.c_str(), 0);
        EXPECT_FALSE(quorinapp::configWritable(path)) << "unreadable file";
    }
    EXPECT_FALSE(quorinapp::configWritable(dir)) << "a directory";
}

// Returns the port the socket is bound to, in host order, or -1 if getsockname fails.
int boundPort(int sock) {
    sockaddr_in a;
    socklen_t len = sizeof(a);
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    return ntohs(a.sin_port);
}

// A UDP socket on the loopback with a receive time-out.
int clientSocket(int timeoutMs) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    // Milliseconds split into seconds and microseconds: for example, 300 gives {0, 300000} and
    // 1500 gives {1, 500000}.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return s;
}

// Sends the text without its terminating NUL to the loopback port. The result is that of sendto,
// so it is negative on failure.
int sendTo(int s, int port, const char* text) {
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return static_cast<int>(
        sendto(s, text, std::strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
}

// Without run() nobody serves the socket, so the client's recv runs into its 300 ms time-out and
// returns a negative value.
TEST(UDPCmdListener, BindsAndAnswersNothing) {
    UDPCmdListener l(0);
    ASSERT_EQ(l.errors, 0u);
    ASSERT_GE(l.sock, 0);
    int port = boundPort(l.sock);
    ASSERT_GT(port, 0);
    sockaddr_in bound;
    socklen_t len = sizeof(bound);
    ASSERT_EQ(getsockname(l.sock, reinterpret_cast<sockaddr*>(&bound), &len), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK) << "the loopback interface only";
    int c = clientSocket(300);
    ASSERT_GT(sendTo(c, port, "HELLO=1"), 0);
    char buf[16];
    EXPECT_LT(recv(c, buf, sizeof(buf), 0), 0) << "a datagram is not answered";
    close(c);
}

// A second listener on the first one's port binds with no error.
TEST(UDPCmdListener, SharesAPortOpenedWithReuse) {
    UDPCmdListener first(0);
    ASSERT_EQ(first.errors, 0u);
    UDPCmdListener second(boundPort(first.sock));
    EXPECT_EQ(second.errors, 0u);
}

// The holder binds without setting any reuse option, so the listener's bind fails. That counts
// exactly one error and leaves no socket. Port 70000 is above 65535 and also counts one error.
TEST(UDPCmdListener, PortHeldWithoutReuseCountsOneError) {
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    UDPCmdListener l(boundPort(holder));
    EXPECT_EQ(l.errors, 1u);
    EXPECT_EQ(l.sock, -1);
    EXPECT_EQ(l.run(), -1) << "no socket, no serving thread";
    close(holder);

    UDPCmdListener outOfRange(70000);
    EXPECT_EQ(outOfRange.errors, 1u);
}

// run() starts the serving thread once; a second call returns -1. Any datagram, here "X", is
// answered with the 3 bytes "Q\r\n". Calling stop() twice must be harmless.
TEST(UDPCmdListener, ServingPartAnswersQ) {
    UDPCmdListener l(0);
    ASSERT_EQ(l.errors, 0u);
    ASSERT_EQ(l.run(), 0);
    EXPECT_EQ(l.run(), -1) << "one thread only";
    int c = clientSocket(testutil::kPatienceMs);
    ASSERT_GT(sendTo(c, boundPort(l.sock), "X"), 0);
    char buf[16] = {};
    ASSERT_EQ(recv(c, buf, sizeof(buf), 0), 3);
    EXPECT_EQ(std::string(buf, 3), "Q\r\n");
    l.stop();
    l.stop();
    close(c);
}

// Field n is the text between separators, counted from 0. A field past the end, an empty text or a
// null text gives "". Tabs and newlines are dropped, so "a\tb\n=c" gives "ab" as field 0. A
// 500-character field comes back whole, and UDP_getFields leaves missing fields empty.
TEST(UDPFields, SplitsAtTheSeparator) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {{"a=b=c", 0, "a"},     {"a=b=c", 2, "c"}, {"a=b=c", 3, ""}, {"=x", 0, ""},
                 {"a\tb\n=c", 0, "ab"}, {"", 0, ""},       {"a=b", 1, "b"},  {"only", 1, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(UDP_getField(c.text, c.n, '='), c.expected) << c.text << " " << c.n;
    }
    EXPECT_EQ(UDP_getField(nullptr, 0, '='), "");
    std::string longField(500, 'z');
    EXPECT_EQ(UDP_getField(("k=" + longField).c_str(), 1, '='), longField);
    UDPFields f = UDP_getFields("CMD=arg");
    EXPECT_EQ(f.field1, "CMD");
    EXPECT_EQ(f.field2, "arg");
    EXPECT_EQ(f.field3, "");
}

// The data files the program is shipped with.
TEST(DataFiles, EveryMessageOfTheWindowAndItsDialogsHasAText) {
    QR_LANG lang("en", (std::string(QUORIN_SOURCE_DIR) + "/data/language.ini").c_str());
    const int used[] = {0,   1,   2,   3,   4,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
                        16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,
                        31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  50,  51,  52,  53,
                        60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
                        75,  76,  77,  78,  79,  80,  81,  82,  83,  85,  86,  87,  88,  89,  90,
                        91,  92,  93,  100, 101, 102, 103, 104, 105, 106, 107, 110, 111, 113, 114,
                        115, 116, 117, 118, 120, 121, 122, 123, 124, 126, 127, 128, 129, 135, 136,
                        142, 160, 167, 169, 177, 180, 181, 182, 183, 184, 185};
    // Only the message numbers in the list are checked; the others may be empty.
    for (int n : used) EXPECT_STRNE(lang.getMessage(n), "") << "message " << n;
    // Texts that are followed directly by a path end with a blank.
    for (int n : {24, 105, 106, 184, 185}) {
        std::string text = lang.getMessage(n);
        // The assertion stops the case before back() could be called on an empty string.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), ' ') << "message " << n;
    }
}

TEST(DataFiles, InstrumentsAreTheGeneralMidiPrograms) {
    std::string text = testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/instruments.ini");
    std::vector<std::string> lines;
    size_t at = 0;
    // Splits at '\n'. A final newline adds no empty line, because the position then equals the
    // size.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 128u);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string number = std::to_string(i + 1) + " ";
        EXPECT_EQ(lines[i].compare(0, number.size(), number), 0) << lines[i];
        EXPECT_GT(lines[i].size(), number.size()) << "a name follows";
        EXPECT_LT(lines[i].size(), 128u) << "read in one piece";
    }
    EXPECT_EQ(lines[0], "1 Acoustic Grand Piano");
    EXPECT_EQ(lines[127], "128 Gunshot");
}

}  // namespace
