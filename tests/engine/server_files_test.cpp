// Song files on the server (FILE, DUMP, TEMP_DUMP, WRITE, the queries on the
// loaded song) and the server's configuration keys.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "platform/named_event.h"
#include "tests/engine/frame_client.h"

namespace {

using testutil::eventLine;
using testutil::ServerHarness;
using Replies = std::vector<std::string>;

// Notes on channels 1 and 10 over two bars; the lines are deliberately not in
// tick order and one bar column disagrees with its tick, since a dump keeps
// its lines as they are.
const std::vector<std::string> kSongLines = {
    eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c3c"),
    eventLine(480, 4, "992464"),       eventLine(240, 3, "803c00"),
    eventLine(720, 5, "892400"),       "00000960 00006 0002 01 000000 904064",
    eventLine(1200, 7, "804000"),      eventLine(1680, 8, "ff2f00"),
};

class ServerFiles : public ::testing::Test {
protected:
    ServerHarness h;

    void SetUp() override { ASSERT_EQ(h.start(), 0); }

    std::string writeSong(const std::string& name, int division = 240, int tracks = 2) {
        std::string path = h.path(name);
        testutil::writeDumpFile(path, division, tracks, kSongLines);
        return path;
    }

    Replies accepted(const std::string& path, const std::string& channels = "1000000001000000") {
        return {"OK=File accepted=" + path, "OK=ChannelsUsed=" + channels};
    }
};

// The header's division of 480 and its three tracks reach the loaded song as written, and FILE
// records the path as the song's file name.
TEST_F(ServerFiles, LoadsADumpAndAnswersItsQueries) {
    std::string path = writeSong("song.dmp", 480, 3);
    EXPECT_EQ(h.cmd("FILE=" + path), accepted(path));
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"});
    EXPECT_EQ(h.cmd("NOTRACKS"), Replies{"OK=Number of tracks=3"});
    EXPECT_EQ(h.cmd("MEASURE"), Replies{"OK=Measure=4/4"});
    EXPECT_EQ(h.server->pMidi->division, 480);
    EXPECT_EQ(h.server->midi_fn, path);
}

// The dump holds kSongLines out of tick order, and one of its lines has a bar column of 00006 at
// tick 960. The DUMP reply starts with POK rather than OK, and the lines come back unchanged and
// in the same order.
TEST_F(ServerFiles, ADumpKeepsTheOrderAndColumnsOfItsLines) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    std::string out = h.path("out.dmp");
    EXPECT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out});
    EXPECT_EQ(testutil::dumpEventLines(out), kSongLines);
}

// The names cover no extension, an upper-case DMP, a space with a non-ASCII letter, and several
// dots. Each one gets the dump reader's two-line acceptance.
TEST_F(ServerFiles, AnyExtensionButMidiAndAbcIsReadAsADump) {
    for (const char* name : {"song.txt", "song", "song.DMP", "my song ü.dmp", "v1.2.song"}) {
        std::string path = writeSong(name);
        EXPECT_EQ(h.cmd("FILE=" + path), accepted(path)) << name;
    }
}

// A file with no bytes and a file with only a header both load. Each gives an all-zero channel
// mask and one bar; the header-only file still sets the track count to 3.
TEST_F(ServerFiles, EmptyAndHeaderOnlyDumpsGiveAnEmptySong) {
    std::string empty = h.path("empty.dmp");
    testutil::writeFile(empty, "");
    EXPECT_EQ(h.cmd("FILE=" + empty), accepted(empty, "0000000000000000"));
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=1"});

    std::string header = h.path("header.dmp");
    testutil::writeDumpFile(header, 480, 3, {});
    EXPECT_EQ(h.cmd("FILE=" + header), accepted(header, "0000000000000000"));
    EXPECT_EQ(h.cmd("NOTRACKS"), Replies{"OK=Number of tracks=3"});
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=1"});
}

// The song pointer is kept here so the last check can show that no failed FILE swapped in a new
// song object.
TEST_F(ServerFiles, AFailedLoadKeepsTheCurrentSong) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    MIDI* before = h.server->pMidi;

    std::string noHeader = h.path("noheader.dmp");
    // This file starts straight with an event line and lacks the header that writeDumpFile puts
    // first, so the reader refuses its format.
    testutil::writeFile(noHeader, "01 c  AN  " + kSongLines[1] + "\n");
    struct Case {
        std::string name;
        std::string reply;
    } cases[] = {
        {h.path("missing.dmp"), "ERROR=file not found"},
        {h.dir, "ERROR=file not found"},
        {noHeader, "ERROR=Wrong dump file format"},
    };
    // A division of zero, a negative one, or one above 65535 (too big for the 16-bit division of a
    // MIDI header) is refused as a wrong format, not loaded.
    for (int division : {0, -240, 70000}) {
        std::string name = h.path("div" + std::to_string(division) + ".dmp");
        testutil::writeDumpFile(name, division, 1, kSongLines);
        EXPECT_EQ(h.cmd("FILE=" + name), Replies{"ERROR=Wrong dump file format"}) << division;
    }
    // The usual probe answers "file not found" itself.
    h.client.probe = "LOADPARAMS=0";
    // OK=LoadParams=0 differs from every error line the cases expect, so the probe's reply cannot
    // be taken for one of them.
    h.client.probeReply = "OK=LoadParams=0";
    for (const Case& c : cases) {
        EXPECT_EQ(h.cmd("FILE=" + c.name), Replies{c.reply}) << c.name;
        // NOBARS still answers 2 after each failure, so the song loaded before is still the one
        // that answers queries.
        EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"}) << c.name;
    }
    EXPECT_EQ(h.server->pMidi, before);
}

// Six directory levels of 60 letters each push the path past 300 characters. The output name adds
// 200 more letters, so both the read path and the written path are long.
TEST_F(ServerFiles, LongPathsRoundTripWhole) {
    std::string dir = h.dir;
    for (int i = 0; i < 6; i++) dir += "/" + std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(dir);
    std::string path = dir + "/song.dmp";
    ASSERT_GT(path.size(), 300u);
    testutil::writeDumpFile(path, 240, 2, kSongLines);
    EXPECT_EQ(h.cmd("FILE=" + path), accepted(path));
    std::string out = dir + "/" + std::string(200, 'o') + ".dmp";
    EXPECT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out});
    EXPECT_EQ(testutil::dumpEventLines(out), kSongLines);
    // OFILE echoes the name back without an OK prefix and stores it as the song's out_fn.
    EXPECT_EQ(h.cmd("OFILE=" + out), Replies{"OFILE=" + out});
    EXPECT_EQ(h.server->pMidi->out_fn, out);
}

TEST_F(ServerFiles, DumpsThatCannotBeWrittenAnswerAnError) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    // MIDI file names are refused before any write; the others give the
    // system's reason.
    const std::string noDir = std::string(" (") + std::strerror(ENOENT) + ")";
    const std::string isDir = std::string(" (") + std::strerror(EISDIR) + ")";
    // MIDI names in any case (mid, MID, midi) get an error with no reason after it. A missing
    // directory gives the ENOENT text, and a directory given as the name gives the EISDIR text.
    const std::pair<std::string, std::string> cases[] = {{h.path("song.mid"), ""},
                                                         {h.path("SONG.MID"), ""},
                                                         {h.path("x.midi"), ""},
                                                         {h.path("nodir/x.dmp"), noDir},
                                                         {h.dir, isDir}};
    for (const auto& [name, why] : cases) {
        EXPECT_EQ(h.cmd("DUMP=" + name), Replies{"ERROR=file could not be dumped" + why}) << name;
        EXPECT_EQ(h.cmd("TEMP_DUMP=" + name), Replies{"ERROR=temp file could not be dumped" + why})
            << name;
        // The directory exists before the test, so only the other names are checked for files left
        // behind.
        if (name != h.dir) {
            EXPECT_FALSE(testutil::fileExists(name)) << name;
        }
    }
    // A name that ends in .mid.dmp is written, so only the last extension decides whether a name
    // counts as a MIDI file.
    EXPECT_EQ(h.cmd("DUMP=" + h.path("song.mid.dmp")),
              Replies{"POK=Written=" + h.path("song.mid.dmp")});
}

// Dumps have names of the program's own: a link at the name is replaced by the
// dump and what it leads to is never written; a link to a MIDI file is
// refused as the MIDI file's own name is, and the refusal says why.
TEST_F(ServerFiles, DumpsNeverWriteThroughALink) {
    // For both names, TEMP_DUMP and then DUMP each face a link to a text file outside. Each must
    // leave a regular file with the song at the name, while the linked text file keeps its
    // content.
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    std::filesystem::create_directory(h.path("outside"));
    const std::string victim = h.path("outside/victim.txt");
    testutil::writeFile(victim, "precious");
    for (const char* name : {"_quorin1_.dmp", "_quorin2_.dmp"}) {
        SCOPED_TRACE(name);
        const std::string dump = h.path(name);
        ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
        EXPECT_EQ(h.cmd("TEMP_DUMP=" + dump), Replies{"POK=TempFn=" + dump});
        EXPECT_FALSE(std::filesystem::is_symlink(dump));
        EXPECT_EQ(testutil::dumpEventLines(dump), kSongLines);
        // The dump is removed and the link made again, so DUMP meets a link just as TEMP_DUMP did.
        std::filesystem::remove(dump);
        ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
        EXPECT_EQ(h.cmd("DUMP=" + dump), Replies{"POK=Written=" + dump});
        EXPECT_FALSE(std::filesystem::is_symlink(dump));
    }
    EXPECT_EQ(testutil::readFile(victim), "precious");

    const std::string midi = h.path("outside/song.MID");
    testutil::writeFile(midi, "MThd");
    // There are three kinds of link: one straight to an upper-case .MID file, one that reaches it
    // through another link, and a dangling relative link to x.midi. All three get the same reason.
    const std::pair<std::string, std::string> links[] = {
        {"_quorin3_.dmp", midi}, {"hop.dmp", h.path("_quorin3_.dmp")}, {"gone.dmp", "x.midi"}};
    for (const auto& [name, target] : links) {
        // Every link exists before the first command, so hop.dmp's target is already a link to the
        // MIDI file when it is judged.
        ASSERT_EQ(symlink(target.c_str(), h.path(name).c_str()), 0);
    }
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        const std::string why = " (the name is a link to a MIDI file)";
        EXPECT_EQ(h.cmd("DUMP=" + h.path(name)), Replies{"ERROR=file could not be dumped" + why});
        EXPECT_EQ(h.cmd("TEMP_DUMP=" + h.path(name)),
                  Replies{"ERROR=temp file could not be dumped" + why});
        // A refusal leaves the link itself in place. The MIDI file keeps its bytes, and the
        // dangling target is never created.
        EXPECT_TRUE(std::filesystem::is_symlink(h.path(name)));
    }
    EXPECT_EQ(testutil::readFile(midi), "MThd");
    EXPECT_FALSE(testutil::fileExists(h.path("x.midi")));
}

// EditorEvent is signalled only after TEMP_DUMP's success reply. After a refused MIDI name it
// stays unsignalled for the 200 ms wait.
TEST_F(ServerFiles, TempDumpSignalsTheEditorEventAfterItsReply) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    platform::NamedEvent editorEvent("EditorEvent");
    std::string temp = h.path("_quorin1_.dmp");
    EXPECT_EQ(h.cmd("TEMP_DUMP=" + temp), Replies{"POK=TempFn=" + temp});
    EXPECT_TRUE(editorEvent.wait(testutil::kPatienceMs));
    EXPECT_EQ(testutil::dumpEventLines(temp), kSongLines);

    EXPECT_EQ(h.cmd("TEMP_DUMP=" + h.path("x.mid")),
              Replies{"ERROR=temp file could not be dumped"});
    EXPECT_FALSE(editorEvent.wait(200));
}

// LOADPARAMS is sent before any song exists and is applied to the song FILE makes later.
// NOTIFYCLIENT gives no reply line, and its later value of 1 reaches the song already loaded.
TEST_F(ServerFiles, LoadOptionsAndNotifyFlagGoIntoEveryNewSong) {
    EXPECT_EQ(h.cmd("LOADPARAMS=3"), Replies{"OK=LoadParams=3"});
    EXPECT_EQ(h.cmd("NOTIFYCLIENT=0"), Replies{});
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    EXPECT_EQ(h.server->pMidi->ignoreControlChange, 3);
    EXPECT_EQ(h.server->pMidi->notifyClient, 0);
    EXPECT_EQ(h.cmd("NOTIFYCLIENT=1"), Replies{});
    EXPECT_EQ(h.server->pMidi->notifyClient, 1);
}

// The configuration is read when a dump loads: piano 30 is stored as is, and metrochannel 10 is
// stored zero-based as 9. After DYNA, the first note line shows 1e (30 in hex) at offset 25 of the
// dump.
TEST_F(ServerFiles, TheConfigurationGoesIntoADumpSong) {
    h.config.add("general", "piano", "30");
    h.config.add("general", "metrochannel", "10");
    std::string path = writeSong("song.txt");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    EXPECT_EQ(h.server->pMidi->piano, 30u);
    EXPECT_EQ(h.server->pMidi->metroChannel, 9u);
    EXPECT_EQ(h.cmd("DYNA=1-2p"), Replies{"OK=Dynamics=1-2p"});
    std::string out = h.path("out.dmp");
    ASSERT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out});
    EXPECT_EQ(testutil::dumpEventLines(out)[1].substr(25, 2), "1e");
}

// Fake readers and writer standing in for the file formats library.
struct FakeFormats {
    // The hooks are plain function pointers, so everything they record lives in statics. The
    // constructor resets reads, result and error only; pianoAtRead and the bar range keep whatever
    // the last call left.
    static int reads;
    static int result;
    static unsigned pianoAtRead;
    static std::string error;
    static unsigned fromBar, toBar;

    // On a negative result, read copies error into the reply and adds nothing. Otherwise it
    // appends a note on status 92, so the mask becomes 0010000000000000. The note ends at tick
    // 7680, which is 8 bars of 960 ticks at division 240 in 4/4, giving NOBARS=9.
    static int read(MIDI* song, const char*, int, std::string* errorReply) {
        reads++;
        pianoAtRead = song->piano;
        if (result < 0) {
            *errorReply = error;
            return result;
        }
        song->events->append("00000000 00001 0001 01 000000 923c40");
        song->events->append("00007680 00002 0009 01 000000 823c00");
        song->updateChannelsUsed();
        return result;
    }

    // write keeps the bar range it was given so a test can check it, then returns the shared
    // result.
    static int write(MIDI*, const char*, unsigned from, unsigned to, int) {
        fromBar = from;
        toBar = to;
        return result;
    }

    // One read function serves both the MIDI and the ABC hook. The destructor clears both hooks,
    // so later tests have no reader for either format.
    FakeFormats() {
        reads = 0;
        result = 0;
        error.clear();
        midiServer::setMidiFileHooks(read, write);
        midiServer::setAbcFileHook(read);
    }
    ~FakeFormats() {
        midiServer::setMidiFileHooks(nullptr, nullptr);
        midiServer::setAbcFileHook(nullptr);
    }
};
int FakeFormats::reads;
int FakeFormats::result;
unsigned FakeFormats::pianoAtRead;
std::string FakeFormats::error;
unsigned FakeFormats::fromBar;
unsigned FakeFormats::toBar;

// With no hooks set, a MIDI name before any song gets "No MIDI file available". Once a dump is
// loaded, FILE and WRITE with MIDI names give no reply lines, and the song stays at 2 bars.
TEST_F(ServerFiles, MidiAndAbcFilesWithoutTheirReaderCountAsUnknown) {
    std::string mid = h.path("x.Mid");
    testutil::writeFile(mid, "MThd");
    EXPECT_EQ(h.cmd("FILE=" + mid), Replies{"ERROR=No MIDI file available"});
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    EXPECT_EQ(h.cmd("FILE=" + mid), Replies{});
    EXPECT_EQ(h.cmd("WRITE=" + h.path("out.mid")), Replies{});
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"});
}

TEST_F(ServerFiles, MidiAndAbcFilesGoToTheirReaders) {
    FakeFormats fake;
    h.config.add("general", "piano", "30");
    struct Case {
        const char* name;
        unsigned piano;  // the configuration reaches a Standard MIDI File song only
    } cases[] = {{"a.mid", 30}, {"b.MIDI", 30}, {"c.Mid", 30}, {"d.abc", 45}, {"e.ABC", 45}};
    for (const Case& c : cases) {
        std::string path = h.path(c.name);
        testutil::writeFile(path, "x");
        EXPECT_EQ(h.cmd("FILE=" + path), accepted(path, "0010000000000000")) << c.name;
        EXPECT_EQ(FakeFormats::pianoAtRead, c.piano) << c.name;
        EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=9"}) << c.name;
    }
    // Five cases mean five reads, one per FILE.
    EXPECT_EQ(FakeFormats::reads, 5);
}

TEST_F(ServerFiles, AReaderThatFailsKeepsTheSongAndSendsItsError) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    FakeFormats fake;
    std::string mid = h.path("x.mid");
    testutil::writeFile(mid, "junk");
    FakeFormats::result = -2;
    FakeFormats::error = "ERROR=Wrong MIDI file format";
    // A reader error text is passed on as written. An empty one becomes the generic "file could
    // not be read".
    EXPECT_EQ(h.cmd("FILE=" + mid), Replies{"ERROR=Wrong MIDI file format"});
    FakeFormats::error.clear();
    EXPECT_EQ(h.cmd("FILE=" + mid), Replies{"ERROR=file could not be read"});
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"});
}

// STARTBAR=2 and ENDBAR=7:2 reach the writer as bars 2 and 7, with the beat after the colon
// dropped.
TEST_F(ServerFiles, WriteGoesThroughTheWriterWithTheSongsBarRange) {
    std::string path = writeSong("song.dmp");
    ASSERT_EQ(h.cmd("FILE=" + path), accepted(path));
    FakeFormats fake;
    ASSERT_EQ(h.cmd("STARTBAR=2"), Replies{"OK=Start=2"});
    ASSERT_EQ(h.cmd("ENDBAR=7:2"), Replies{"OK=End=7:2"});
    std::string out = h.path("out.mid");
    EXPECT_EQ(h.cmd("WRITE=" + out), Replies{"POK=Written=" + out});
    EXPECT_EQ(FakeFormats::fromBar, 2u);
    EXPECT_EQ(FakeFormats::toBar, 7u);
    FakeFormats::result = -1;
    EXPECT_EQ(h.cmd("WRITE=" + out), Replies{"ERROR=Could not write Midi file"});
    // A name that begins with = is refused, and WRITE with no argument at all gives no reply line.
    EXPECT_EQ(h.cmd("WRITE==x"), Replies{"ERROR=invalid output file name"});
    EXPECT_EQ(h.cmd("WRITE"), Replies{});
}

// With no configuration, evalConfig returns -1 and the defaults stay: port 17776 and notify 1.
TEST(ServerConfig, WithoutAConfigurationNothingChanges) {
    midiServer server(nullptr);
    EXPECT_EQ(server.evalConfig(), -1);
    EXPECT_EQ(server.portNumber, 17776);
    EXPECT_EQ(server.notifyClient, 1);
}

// The count holds each key it knows, including song keys such as piano. An empty port is not
// counted. The ports 70000 and -1 are counted but leave 17776 in place. The global midiDevice is
// reset around each case and at the end, so no case sees another's device.
TEST(ServerConfig, ServerKeysAreReadAndCounted) {
    struct Case {
        const char* key;
        const char* value;
        int count;
        int port;
        int notify;
        int device;
    } cases[] = {
        {"port", "18000", 1, 18000, 1, 0},     {"port", "", 0, 17776, 1, 0},
        {"port", "70000", 1, 17776, 1, 0},     {"port", "-1", 1, 17776, 1, 0},
        {"notifyclient", "0", 1, 17776, 0, 0}, {"device", "3", 1, 17776, 1, 3},
        {"piano", "30", 1, 17776, 1, 0},       {"other", "1", 0, 17776, 1, 0},
    };
    for (const Case& c : cases) {
        IniFileWx config;
        config.add("general", c.key, c.value);
        midiServer server(&config);
        midiDevice = 0;
        EXPECT_EQ(server.evalConfig(), c.count) << c.key << "=" << c.value;
        EXPECT_EQ(server.portNumber, c.port) << c.key << "=" << c.value;
        EXPECT_EQ(server.notifyClient, c.notify) << c.key << "=" << c.value;
        EXPECT_EQ(midiDevice.load(), c.device) << c.key << "=" << c.value;
    }
    midiDevice = 0;
}

// serverLogging and playerLogging are globals, so they are set back to 0 for the tests that
// follow.
TEST(ServerConfig, LoggingSetsBothTraceLevels) {
    IniFileWx config;
    config.add("general", "logging", "2");
    midiServer server(&config);
    EXPECT_EQ(server.evalConfig(), 1);
    EXPECT_EQ(serverLogging, 2);
    EXPECT_EQ(playerLogging, 2);
    serverLogging = 0;
    playerLogging = 0;
}

// Values outside a field's range fall back to fixed values: piano 200 gives 45, metronote 128
// gives 51, metrochannel 0 or 17 gives 9, and metrovel -1 gives 75. An accepted channel is stored
// one less (1 gives 0). The member pointer lets one loop check a different field in each case.
TEST(ServerConfig, SongKeysReachTheSongWhenTheyFitTheirField) {
    struct Case {
        const char* key;
        const char* value;
        unsigned MIDI::*field;
        unsigned expected;
    } cases[] = {
        {"piano", "30", &MIDI::piano, 30},
        {"forte", "110", &MIDI::forte, 110},
        {"pianissimo", "20", &MIDI::pianissimo, 20},
        {"fortissimo", "127", &MIDI::fortissimo, 127},
        {"mezzoforte", "70", &MIDI::mezzoforte, 70},
        {"piano", "200", &MIDI::piano, 45},
        {"metronote", "60", &MIDI::metroNote, 60},
        {"metronote", "128", &MIDI::metroNote, 51},
        {"metrochannel", "10", &MIDI::metroChannel, 9},
        {"metrochannel", "1", &MIDI::metroChannel, 0},
        {"metrochannel", "0", &MIDI::metroChannel, 9},
        {"metrochannel", "17", &MIDI::metroChannel, 9},
        {"metrovel", "100", &MIDI::metroVelocity, 100},
        {"metrovel", "-1", &MIDI::metroVelocity, 75},
    };
    for (const Case& c : cases) {
        IniFileWx config;
        config.add("general", c.key, c.value);
        midiServer server(&config);
        MIDI song;
        EXPECT_EQ(server.propagateConfig(&song), 1) << c.key << "=" << c.value;
        EXPECT_EQ(song.*c.field, c.expected) << c.key << "=" << c.value;
    }
    // An empty metrovel also leaves 75, and ch10exclude 0 reaches the song. propagateConfig
    // without a song still returns 1.
    IniFileWx config;
    config.add("general", "ch10exclude", "0");
    config.add("general", "metrovel", "");
    midiServer server(&config);
    MIDI song;
    EXPECT_EQ(server.propagateConfig(&song), 1);
    EXPECT_EQ(song.ch10Exclude, 0);
    EXPECT_EQ(song.metroVelocity, 75u);
    EXPECT_EQ(server.propagateConfig(), 1);
}

TEST(ServerConfig, TheServerListensOnTheConfiguredPort) {
    // Binding to port 0 on loopback makes the system choose a free port. The socket is then
    // closed, so the server can listen on that port.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    int port = ntohs(sa.sin_port);
    ::close(probe);

    ServerHarness h;
    h.config.replace("general", "port", std::to_string(port).c_str());
    ASSERT_EQ(h.start(), 0);
    EXPECT_EQ(h.server->getPort(), port);
    // A command answered through the harness shows the server serves requests on that port.
    EXPECT_EQ(h.cmd("LOADPARAMS=0"), Replies{"OK=LoadParams=0"});
}

}  // namespace
