// The command server's loop over loopback TCP: argument splitting, the order
// of the song and argument tests, the loop's ends, foreign connections and
// damaged or odd frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "engine/reply.h"
#include "tests/engine/frame_client.h"

namespace {

using testutil::eventLine;
using testutil::FrameClient;
using testutil::ServerHarness;
using Replies = std::vector<std::string>;

const char* kNoSong = "ERROR=No MIDI file available";

// Runs parse_message and copies each element's content into a vector, so the cases below compare
// plain strings. The unique_ptr owns the returned list and deletes it.
std::vector<std::string> split(const char* text) {
    std::unique_ptr<DL_LIST> list(parse_message(text));
    std::vector<std::string> out;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        out.push_back(pe->getContent());
    }
    return out;
}

// The cases show how the text is cut. Each '=' or '\n' ends a piece, so "A==B" keeps an empty
// middle piece and "==" gives two empty pieces. A trailing empty piece is dropped: "PLAY=" gives
// only "PLAY" and empty text gives nothing. A '\r' is ordinary text.
TEST(ParseMessage, SplitsAtEveryEqualsSignAndNewline) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"PLAY", {"PLAY"}},
        {"TEMPO=120", {"TEMPO", "120"}},
        {"PLAY=", {"PLAY"}},
        {"A==B", {"A", "", "B"}},
        {"=X", {"", "X"}},
        {"PLAY\r", {"PLAY\r"}},
        {"FILE=a\nb", {"FILE", "a", "b"}},
        {"", {}},
        {"==", {"", ""}},
        {"\n\n", {"", ""}},
        {"ADDTEXT=Hello=12=3", {"ADDTEXT", "Hello", "12", "3"}},
    };
    // Each failing case is reported with its input text.
    for (const Case& c : cases) EXPECT_EQ(split(c.text), c.args) << c.text;
}

// A null text must still yield a list object, so callers can walk it without a null check.
TEST(ParseMessage, NullTextGivesAnEmptyList) {
    std::unique_ptr<DL_LIST> list(parse_message(nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 0);
}

TEST(ParseMessage, KeepsLongArgumentsWhole) {
    // The lengths sit around 255 and go up to nearly a million characters. They check that no
    // fixed-size buffer cuts an argument short.
    for (size_t n : {254u, 255u, 300u, 5000u, 999990u}) {
        std::string arg(n, 'a');
        std::string text = "OFILE=" + arg;
        std::vector<std::string> args = split(text.c_str());
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[1].size(), n);
    }
}

// Like atoi, leading blanks are skipped and parsing stops at the first non-digit, so "12:3" reads
// 12. A sign followed by a blank reads 0. Unlike atoi, overflow clamps to INT_MAX or INT_MIN
// instead of wrapping.
TEST(ArgToInt, ReadsLikeAtoiButSaturates) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"120", 120},
        {"  -5x", -5},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
        {"12:3", 12},
        {"- 4", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(midiServer::argToInt(c.text), c.value) << c.text;
    // A null argument reads as 0, so a missing argv entry can be passed straight in.
    EXPECT_EQ(midiServer::argToInt(nullptr), 0);
}

// A four-bar song on channels 1 and 10 as a dump in the harness folder.
std::string writeSong(ServerHarness& h, const std::string& name = "song.dmp") {
    std::string path = h.path(name);
    // The 240 and 2 are passed through unchanged. The events are text lines built by eventLine,
    // with their time first and a running index second.
    testutil::writeDumpFile(
        path, 240, 2,
        {eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c3c"), eventLine(240, 3, "803c00"),
         eventLine(480, 4, "992464"), eventLine(720, 5, "892400"), eventLine(960, 6, "904064"),
         eventLine(1200, 7, "804000"), eventLine(1680, 8, "ff2f00")});
    return path;
}

// Each test starts with a running server and a connected client, because SetUp asserts that
// h.start returns 0.
class ServerLoop : public ::testing::Test {
protected:
    ServerHarness h;

    void SetUp() override { ASSERT_EQ(h.start(), 0); }

    // The channel string has one digit per channel, with 1 at positions 1 and 10 for the two
    // channels the song uses.
    void loadSong() {
        std::string path = writeSong(h);
        ASSERT_EQ(h.cmd("FILE=" + path),
                  (Replies{"OK=File accepted=" + path, "OK=ChannelsUsed=1000000001000000"}));
    }

    // True when the server answers the probe on this connection.
    bool serving() {
        // RECORD is served with or without a song and sends no reply of its own. Only the ok flag
        // of the exchange shows that the connection still answers.
        bool ok = false;
        h.client.exchange("RECORD", &ok);
        return ok;
    }
};

// Without a song, any keyword past the rows served before the song test gets the song error. This
// includes unknown and lower-case keywords and an empty keyword ("=X").
TEST_F(ServerLoop, WithoutSongEveryLaterOrUnknownKeywordGetsTheSongError) {
    for (const char* c : {"TEMPO=100", "TEMPO", "PLAY", "HELLO", "play", "ENUMDEV", "NOBARS",
                          "DUMP=x.dmp", "WRITE=x.mid", "", "=X"}) {
        // An empty command is skipped by the server and would get no reply, so it is left out
        // here.
        if (*c == '\0') continue;
        EXPECT_EQ(h.cmd(c), Replies{kNoSong}) << c;
    }
}

// Bare RECORD, NOTIFYCLIENT, LOADPARAMS and DEVNAME are silent. "FILE==x" gives an empty first
// argument and gets the missing-argument error, yet serving goes on, unlike a bare FILE.
TEST_F(ServerLoop, WithoutSongTheRowsBeforeTheSongTestAreServed) {
    struct Case {
        const char* command;
        Replies replies;
    } cases[] = {
        {"RECORD", {}},
        {"NOTIFYCLIENT=0", {}},
        {"NOTIFYCLIENT", {}},
        {"LOADPARAMS=0", {"OK=LoadParams=0"}},
        {"LOADPARAMS", {}},
        {"DEVNAME", {}},
        {"FILE==x", {"ERROR=missing argument for operation FILE"}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.cmd(c.command), c.replies) << c.command;
}

// Numbers that name no device give an empty name rather than an error. Device 0 is checked only by
// its prefix, since its name depends on the machine.
TEST_F(ServerLoop, DeviceNameOfANumberThatIsNoDeviceIsEmpty) {
    EXPECT_EQ(h.cmd("DEVNAME=99999"), Replies{"OK=Device name="});
    EXPECT_EQ(h.cmd("DEVNAME=-1"), Replies{"OK=Device name="});
    Replies first = h.cmd("DEVNAME=0");
    ASSERT_EQ(first.size(), 1u);
    // rfind with start 0 returns 0 only when the reply begins with the prefix.
    EXPECT_EQ(first[0].rfind("OK=Device name=", 0), 0u);
}

// Once a song is loaded, unknown keywords and keywords missing the argument they need get no reply
// at all, not the song error.
TEST_F(ServerLoop, WithSongUnknownAndUnbuiltKeywordsStaySilent) {
    loadSong();
    for (const char* c : {"HELLO", "play", "TEMPO", "SETTEMPO", "VOLUME", "OFILE", "DUMP",
                          "CHANGEPRG", "LEGATO", "=X", "EXIT2"}) {
        EXPECT_EQ(h.cmd(c), Replies{}) << c;
    }
}

// Reads raw bytes instead of using the frame reader. The length field counts the operation byte
// plus the text: 1 + 12 characters of "OK=Tempo=120" gives 000013, so the whole frame is 6 + 13 =
// 19 bytes.
TEST_F(ServerLoop, ReplyFrameIsSixDigitsOperationByteAndText) {
    loadSong();
    ASSERT_GT(h.client.send("TEMPO=120"), 0);
    std::string wire;
    // TCP may deliver the frame in pieces, so reading goes on until all 19 bytes are in. The
    // 10-second poll stops a hang from blocking the run.
    while (wire.size() < 19) {
        pollfd p{h.client.sock.handle, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        char buf[64];
        ssize_t n = ::recv(h.client.sock.handle, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        wire.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(wire, "000013POK=Tempo=120");
}

// A FILE with no argument at all gets the error reply and then ends serving. The probe sent
// afterwards must meet a closed connection, and no stray frames may arrive.
TEST_F(ServerLoop, FileWithoutNameEndsServing) {
    ASSERT_GT(h.client.send("FILE"), 0);
    std::string r;
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "ERROR=missing argument for operation FILE");
    h.client.send(testutil::FrameClient::kProbe);
    EXPECT_TRUE(h.client.waitClosed());
    EXPECT_TRUE(h.client.unexpected.empty());
}

// An 'X' frame with empty text is skipped like any empty frame. An 'X' frame with text ends the
// loop without any reply, even though its text would otherwise be served.
TEST_F(ServerLoop, OperationXEndsTheLoopButAnEmptyOneIsSkipped) {
    ASSERT_GT(h.client.send("", 'X'), 0);
    ASSERT_GT(h.client.send(""), 0);
    EXPECT_TRUE(serving());
    ASSERT_GT(h.client.send("LOADPARAMS=1", 'X'), 0);
    EXPECT_TRUE(h.client.waitClosed());
    EXPECT_TRUE(h.client.unexpected.empty());
}

// 'Q' is neither 'P' nor 'X', and the command is still served normally.
TEST_F(ServerLoop, OtherOperationBytesAreHandledAsP) {
    ASSERT_GT(h.client.send("LOADPARAMS=2", 'Q'), 0);
    std::string r;
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "OK=LoadParams=2");
}

// EXIT replies and then closes. The loaded song outlives the connection: a new client gets the
// song's bar count without loading it again.
TEST_F(ServerLoop, ExitClosesTheConnectionAndANewClientIsServed) {
    loadSong();
    ASSERT_GT(h.client.send("EXIT"), 0);
    std::string r;
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "OK=Exiting");
    EXPECT_TRUE(h.client.waitClosed());
    EXPECT_TRUE(h.client.unexpected.empty());

    // The server keeps listening on its port all the time.
    testutil::FrameClient second;
    ASSERT_TRUE(second.connect(h.server->getPort()));
    EXPECT_EQ(second.exchange("NOBARS"), Replies{"OK=Nobars=2"});
    second.sock.close();
}

// EXIT is not subject to the song test, so without a song it gets only "OK=Exiting" and no song
// error.
TEST_F(ServerLoop, ExitWithoutSongSendsOnlyItsOwnReply) {
    ASSERT_GT(h.client.send("EXIT"), 0);
    std::string r;
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "OK=Exiting");
    EXPECT_TRUE(h.client.waitClosed());
    EXPECT_TRUE(h.client.unexpected.empty());
}

// Passing simply means stop returned instead of hanging.
TEST_F(ServerLoop, StopReturnsAfterTheClientHasGone) {
    h.client.sock.close();
    h.server->stop();
    SUCCEED();
}

// Clients that come and go without a whole command are each dropped and the
// next one waited for; however many there are, the next one is served.
TEST_F(ServerLoop, ClientsLeavingWithoutACommandNeverEndTheServer) {
    // Each client waits until the server closes it before the next one connects, so the drops
    // happen one after another.
    loadSong();
    h.client.sock.close();
    for (int i = 0; i < 600; i++) {
        FrameClient passing;
        ASSERT_TRUE(passing.connect(h.server->getPort())) << i;
        // "garbage" has no six-digit length at its start.
        ASSERT_GT(passing.sendRaw("garbage"), 0);
        ASSERT_TRUE(passing.waitClosed()) << i;
        passing.sock.close();
    }
    FrameClient next;
    ASSERT_TRUE(next.connect(h.server->getPort()));
    EXPECT_EQ(next.exchange("NOBARS"), Replies{"OK=Nobars=2"});
    next.sock.close();
}

TEST_F(ServerLoop, FramesSplitAcrossWritesAreServed) {
    loadSong();
    const std::string frame = "000010PTEMPO=120";
    // The cut points fall inside the length field (1, 3), right after it (6), right after the
    // operation byte (7) and inside the text (12).
    for (size_t cut : {1u, 3u, 6u, 7u, 12u}) {
        ASSERT_GT(h.client.sendRaw(frame.substr(0, cut)), 0);
        // The pause gives the server time to read the first part on its own, so the frame really
        // arrives in two reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(h.client.sendRaw(frame.substr(cut)), 0);
        std::string r;
        ASSERT_TRUE(h.client.next(&r)) << cut;
        EXPECT_EQ(r, "OK=Tempo=120") << cut;
    }
    // Two frames in one write are two commands.
    ASSERT_GT(h.client.sendRaw(frame + "000010PTEMPO=100"), 0);
    std::string r;
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "OK=Tempo=120");
    ASSERT_TRUE(h.client.next(&r));
    EXPECT_EQ(r, "OK=Tempo=100");
}

// One server at a time: the server's trace and song pointer belong to the module.
TEST(ServerFrames, DamagedFramesDropTheClientWithoutReplyAndTheNextIsServed) {
    // The cases are a length field of letters, a zero length, a negative length, and five bytes
    // that never complete a header. Each gets a fresh server.
    struct Case {
        const char* bytes;
    } cases[] = {{"abcdefPHELLO"}, {"000000"}, {"-00001P"}, {"00001"}};
    for (const Case& c : cases) {
        ServerHarness fresh;
        ASSERT_EQ(fresh.start(), 0);
        ASSERT_GT(fresh.client.sendRaw(c.bytes), 0);
        EXPECT_TRUE(fresh.client.waitClosed()) << c.bytes;
        EXPECT_TRUE(fresh.client.unexpected.empty()) << c.bytes;
        FrameClient next;
        ASSERT_TRUE(next.connect(fresh.server->getPort())) << c.bytes;
        // NOTIFYCLIENT=1 has no reply, so an empty reply list here only shows that the new client
        // is served.
        EXPECT_EQ(next.exchange("NOTIFYCLIENT=1"), Replies{}) << c.bytes;
    }
}

// Replies repeat the argument text as sent rather than a parsed number. So a huge or negative
// tempo and a non-numeric transpose come back unchanged.
TEST_F(ServerLoop, HugeAndOddArgumentsAreAnsweredWhole) {
    loadSong();
    std::string longName(5000, 'n');
    EXPECT_EQ(h.cmd("OFILE=" + longName), Replies{"OFILE=" + longName});
    EXPECT_EQ(h.cmd("TEMPO=99999999999999999999"), Replies{"OK=Tempo=99999999999999999999"});
    EXPECT_EQ(h.cmd("TEMPO=-5"), Replies{"OK=Tempo=-5"});
    EXPECT_EQ(h.cmd("TRANSPOSE=abc"), Replies{"OK=Transpose=abc"});
    EXPECT_EQ(h.cmd("STARTBAR=" + std::string(400, '9')),
              Replies{"OK=Start=" + std::string(400, '9')});
    // The largest frame a client can send.
    std::string biggest(MSGSOCKET::MAX_CONTENT - 6, 'b');
    EXPECT_EQ(h.cmd("OFILE=" + biggest), Replies{"OFILE=" + biggest});
    // Its reply would not fit a frame: refused whole, never cut, and serving goes on.
    std::string tooLong(MSGSOCKET::MAX_CONTENT - 7, '1');
    EXPECT_EQ(h.cmd("FILTER=" + tooLong), Replies{});
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"});
}

TEST_F(ServerLoop, AClientThatVanishesDuringALongReplyIsDroppedAndTheNextServed) {
    loadSong();
    // Two commands of about 900,000 characters each are queued. The client closes while the server
    // may still be writing the long replies.
    std::string name(900000, 'q');
    ASSERT_GT(h.client.send("OFILE=" + name), 0);
    ASSERT_GT(h.client.send("OFILE=" + name), 0);
    h.client.sock.close();
    FrameClient next;
    ASSERT_TRUE(next.connect(h.server->getPort()));
    EXPECT_EQ(next.exchange("NOBARS"), Replies{"OK=Nobars=2"});
    next.sock.close();
    // stop must still return after the failed writes.
    h.server->stop();
}

// A connection from outside the program's own client sockets, which sends one
// command; -1 when it cannot connect.
int foreignClient(int port) {
    // Uses a plain socket rather than FrameClient, so the server sees a peer that is not one of
    // its own clients. The frame is well formed: 1 + 12 characters gives 000013.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
    const std::string frame = "000013PLOADPARAMS=7";
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    return fd;
}

// True when the server closes fd within the wait.
bool closedByServer(int fd) {
    // recv returning 0 is an orderly close. Data, an error or a 10-second timeout all count as not
    // closed.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    char c;
    return ::recv(fd, &c, 1, 0) == 0;
}

// The server is started by hand instead of through h.start, so the foreign connection can arrive
// before the harness client connects.
TEST(ServerPeers, ForeignConnectionsAreClosedAtOnceWhetherOrNotTheOwnClientIsServed) {
    ServerHarness other;
    other.server.reset(new midiServer(&other.config));
    ASSERT_EQ(other.server->start(), 0);
    // Before the own client connects: closed when the server looks for a client.
    int before = foreignClient(other.server->getPort());
    ASSERT_GE(before, 0);
    ASSERT_TRUE(other.client.connect(other.server->getPort()));
    EXPECT_EQ(other.cmd("LOADPARAMS=0"), Replies{"OK=LoadParams=0"});
    // The close is checked only after the own client has been served.
    EXPECT_TRUE(closedByServer(before)) << "foreign connection not closed";
    ::close(before);

    // While the own client is connected and idle: closed at once, and the own
    // connection goes on.
    int during = foreignClient(other.server->getPort());
    ASSERT_GE(during, 0);
    EXPECT_TRUE(closedByServer(during)) << "foreign connection kept while the client is served";
    ::close(during);
    EXPECT_EQ(other.cmd("LOADPARAMS=0"), Replies{"OK=LoadParams=0"});
    // ignoreControlChange is expected to stay 0 after both foreign frames.
    EXPECT_EQ(other.server->ignoreControlChange, 0);
}

TEST_F(ServerLoop, RepliesOfAnotherThreadArriveAsWholeFrames) {
    loadSong();
    const int kInfo = 500;
    const int kCommands = 200;
    std::atomic<bool> go{false};
    // Sends the INFO lines from a second thread while the main thread is sending TEMPO commands,
    // so the two streams of replies compete for the same socket.
    std::thread player([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kInfo; i++) midiUtils::output2Client("INFO=Takt=3:2|0:05:03");
    });
    go = true;
    for (int i = 0; i < kCommands; i++) ASSERT_GT(h.client.send("TEMPO=" + std::to_string(i)), 0);
    player.join();
    int info = 0;
    int tempo = 0;
    std::string r;
    // A frame torn apart by the other thread would match neither pattern and fail the ASSERT.
    // TEMPO replies must also arrive in the order sent, from 0 to 199.
    while ((info < kInfo || tempo < kCommands) && h.client.next(&r)) {
        if (r == "INFO=Takt=3:2|0:05:03") {
            info++;
        } else {
            ASSERT_EQ(r, "OK=Tempo=" + std::to_string(tempo));
            tempo++;
        }
    }
    EXPECT_EQ(info, kInfo);
    EXPECT_EQ(tempo, kCommands);
}

// Has the signature of a command row: the server, an argument count and the arguments.
int throwingRow(midiServer&, int, char**) { throw std::runtime_error("row failed"); }

// The exception must end the loop and close the connection without sending any frame.
TEST_F(ServerLoop, AnExceptionInACommandEndsTheLoopAndClosesTheConnection) {
    loadSong();
    ASSERT_EQ(midiServer::setCommand("MAKEMETRO", throwingRow), 0);
    ASSERT_GT(h.client.send("MAKEMETRO"), 0);
    EXPECT_TRUE(h.client.waitClosed());
    midiServer::setCommand("MAKEMETRO", nullptr);
    EXPECT_TRUE(h.client.unexpected.empty());
}

TEST(ServerTable, InstallsRowsOnlyForKeywordsOfTheTable) {
    // Only keywords already in the command table can take a row. An unknown or null keyword
    // returns -1.
    EXPECT_EQ(midiServer::setCommand("NOSUCHROW", throwingRow), -1);
    EXPECT_EQ(midiServer::setCommand(nullptr, throwingRow), -1);
}

// A listening socket of its own on port (0: any); -1 when the port is taken.
int holdPort(int port) {
    // The listen backlog of 1 is enough, because nothing ever connects to this socket.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // As a server does: a port whose old connections wait out TIME_WAIT is free.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || ::listen(fd, 1) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(ServerStart, ATakenPortFallsBackToAFreeLoopbackPort) {
    // Another program holds a port; the default port is held as well (by this
    // test, or by whatever holds it already). A server configured with either,
    // or with none, still starts on a port of its own and serves.
    const int other = holdPort(0);
    ASSERT_GE(other, 0);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const int otherPort = ntohs(sa.sin_port);
    // held stays -1 if something outside the test already has port 17776. The checks below hold in
    // either case.
    const int held = holdPort(17776);
    for (const std::string& port :
         {std::string(), std::string("17776"), std::to_string(otherPort)}) {
        // The three configurations are: no port, the held default port, and the other program's
        // port. Each must start on a different port and serve.
        IniFileWx config;
        if (!port.empty()) config.add("general", "port", port.c_str());
        midiServer server(&config);
        ASSERT_EQ(server.start(), 0) << port;
        EXPECT_NE(server.getPort(), 17776) << port;
        EXPECT_NE(server.getPort(), otherPort) << port;
        testutil::FrameClient client;
        ASSERT_TRUE(client.connect(server.getPort())) << port;
        EXPECT_EQ(client.exchange("LOADPARAMS=0"), Replies{"OK=LoadParams=0"}) << port;
        client.sock.close();
        server.stop();
    }
    if (held >= 0) ::close(held);
    ::close(other);
}

TEST(ServerStart, StopWakesAServerThatWaitsForAClient) {
    IniFileWx config;
    // With port "0" the server takes any free port, so getPort must come back positive.
    config.add("general", "port", "0");
    midiServer server(&config);
    ASSERT_EQ(server.start(), 0);
    EXPECT_GT(server.getPort(), 0);
    server.stop();
    // TestDestroy reports true once stop has been asked for.
    EXPECT_TRUE(server.TestDestroy());
    // A stopped server may be started again.
    ASSERT_EQ(server.start(), 0);
    server.cleanup();
}

// Unlike the wait for a client, here stop must wake a read on an idle, connected client, and that
// client sees the close.
TEST(ServerStart, StopWakesAServerThatWaitsForACommand) {
    ServerHarness h;
    ASSERT_EQ(h.start(), 0);
    EXPECT_EQ(h.cmd("LOADPARAMS=0"), Replies{"OK=LoadParams=0"});
    h.server->stop();
    EXPECT_TRUE(h.client.waitClosed());
}

TEST(ServerStart, ServesWithItsTraceSwitchedOn) {
    ServerHarness h;
    h.config.add("general", "logging", "2");
    h.server.reset(new midiServer(&h.config));
    // setLogging creates serverTrace before start, so the commands below, including malformed
    // ones, run through the traced paths.
    h.server->setLogging(1);
    ASSERT_NE(serverTrace, nullptr);
    ASSERT_EQ(h.server->start(), 0);
    ASSERT_TRUE(h.client.connect(h.server->getPort()));
    std::string path = writeSong(h);
    EXPECT_EQ(h.cmd("FILE=" + path).size(), 2u);
    EXPECT_EQ(h.cmd("FILE=="), Replies{"ERROR=missing argument for operation FILE"});
    EXPECT_EQ(h.cmd("A==B"), Replies{});
    EXPECT_EQ(h.cmd("WRITE==x"), Replies{});
    h.stop();
    // h.stop tears the trace down again.
    EXPECT_EQ(serverTrace, nullptr);
    // The logging globals are reset so later tests in the same process run untraced.
    serverLogging = 0;
    playerLogging = 0;
}

// A null key returns -1 and a null value returns -2. With no server to carry the text, a reply is
// not delivered and 0 comes back.
TEST(ReplySender, RefusesNullTextsAndAnswersZeroWithoutServer) {
    EXPECT_EQ(midiUtils::output2Client(nullptr), -1);
    EXPECT_EQ(midiUtils::output2Client(nullptr, "x"), -1);
    EXPECT_EQ(midiUtils::output2Client("OK=x", nullptr), -2);
    EXPECT_EQ(midiUtils::output2Client("OK=lost"), 0);
}

TEST(ReplySender, JoinsKeyAndValueWithEqualsSign) {
    std::vector<std::string> seen;
    // The sink replaces delivery to a socket, and output2Client returns whatever the sink returns.
    setReplySink([&](const char* text) {
        seen.push_back(text);
        return 1;
    });
    EXPECT_EQ(midiUtils::output2Client("OK=Tempo", "120"), 1);
    // An empty value still gets its '=', giving "OK=Legato=".
    EXPECT_EQ(midiUtils::output2Client("OK=Legato", ""), 1);
    // Clearing the sink restores normal delivery for the tests that follow.
    setReplySink(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"OK=Tempo=120", "OK=Legato="}));
}

}  // namespace
