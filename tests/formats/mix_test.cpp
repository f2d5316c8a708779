/*
 * Tests merging a second event list into a loaded song, both directly through MIDI::mix and
 * through the server's MIX command, which reads a second file first. Each event line has fixed
 * columns: the tick is in the first eight characters and the status and data start at column 30,
 * so tests compare those slices. The tests check four things: where the added events land for a
 * given bar, beat and division; that meta events are left out; that channels and bar and beat
 * columns are renumbered; and that every refusal leaves both the song and the second list
 * unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "tests/formats/export_fixture.h"
#include "tests/formats/smf_fixture.h"

namespace {

using exporttest::Lines;
using exporttest::makeSong;
using smftest::lines;
using smftest::smfOf;

// The tick and status-and-data part of every line, in list order.
std::vector<std::string> ticksAndEvents(const DL_LIST* list) {
    std::vector<std::string> out;
    for (const std::string& line : lines(list))
        out.push_back(line.substr(0, 8) + " " + line.substr(30));
    return out;
}

// Lines with a note on channel 1 at beat 1 of each bar (division 240, 4/4).
Lines barNotes(unsigned bars, unsigned long first = 0) {
    Lines l;
    // At division 240 a 4/4 bar is 960 ticks, so bar b starts at first + 960·b; each note lasts
    // one beat.
    for (unsigned b = 0; b < bars; ++b) l.note(1, 60, first + b * 960ul, 240);
    return l;
}

class MixTest : public smftest::SmfTest {};

TEST_F(MixTest, SameDivisionAddsTheChannelEventsWithTheirTicks) {
    auto song = makeSong(barNotes(2));
    Lines second;
    // The tempo, time signature, text and end-of-track meta lines are absent from the expected
    // result, so only the channel events c105, 914064 and so on are added.
    second.add(0, "ff510307a120").add(0, "ff580404021808").add(0, "c105");
    second.note(2, 64, 0, 480).note(2, 67, 960, 240).add(960, "ff0103616263").add(1200, "ff2f00");
    DL_LIST list2;
    for (const std::string& line : second.lines) list2.append(line.c_str());

    // With the position at 1:1 and the same division, ticks are unchanged. At equal ticks the
    // song's own line comes before the added one, for example at tick 0: 903c64, then c105 and
    // 914064.
    ASSERT_EQ(song->mix(&list2, 1, 1, 240), 0);
    EXPECT_EQ(ticksAndEvents(song->events),
              (std::vector<std::string>{"00000000 903c64", "00000000 c105", "00000000 914064",
                                        "00000240 803c40", "00000480 814040", "00000960 903c64",
                                        "00000960 914364", "00001200 803c40", "00001200 814340"}));
    // Renumbered: bar and beat columns of the added lines, and the channels.
    EXPECT_EQ(song->events->get_end()->content,
              std::string("00001200 00007 0002 02 000000 814340"));
    // One character per channel: channel 1 comes from the song and channel 2 from the added lines.
    EXPECT_STREQ(song->getChannelsUsed(), "1100000000000000");
    // The last added event is at tick 1200, inside bar 2, so the bar count does not grow.
    EXPECT_EQ(song->no_bars, 2);
}

TEST_F(MixTest, PositionAndDivision) {
    struct Case {
        const char* name;
        Lines song;
        unsigned bar, beat, division2;
        std::vector<std::string> added;  // ticks of the second song's note-on and note-off
    };
    // Worked positions at 960 ticks per bar. Bar 5 gives 4·960 = 3840, and division 480 scales 480
    // by 240/480 to 240, so the note-off lands at 4080. Bar 32 gives 31·960 = 29760. Bar 2 beat 3
    // gives 960 + 2·240 = 1440. Division 120 doubles 480 to 960.
    std::vector<Case> cases = {
        {"bar 5 at half the division: ticks halved, moved to 5:1",
         barNotes(8),
         5,
         1,
         480,
         {"00003840 924064", "00004080 824040"}},
        {"the last bar of a 32-bar song mixes at 32:1",
         barNotes(32),
         32,
         1,
         240,
         {"00029760 924064", "00030240 824040"}},
        {"bar and beat 0 mix at the first line",
         barNotes(4, 120),
         0,
         0,
         240,
         {"00000120 924064", "00000600 824040"}},
        {"a beat inside a bar mixes at that beat's tick",
         barNotes(4),
         2,
         3,
         240,
         {"00001440 924064", "00001920 824040"}},
        {"a song that starts after the position mixes at the position",
         barNotes(4, 240),
         1,
         1,
         240,
         {"00000000 924064", "00000480 824040"}},
        {"twice the division doubles the ticks",
         barNotes(2),
         1,
         1,
         120,
         {"00000000 924064", "00000960 824040"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = makeSong(c.song);
        DL_LIST list2;
        // The bar and beat columns here are zero; only the tick and event columns feed the
        // expected values.
        list2.append("00000000 00001 0000 00 000000 924064");
        list2.append("00000480 00002 0000 00 000000 824040");
        size_t before = song->events->size();
        ASSERT_EQ(song->mix(&list2, c.bar, c.beat, c.division2), 0);
        // Exactly two lines are added, so no other line is inserted or dropped.
        EXPECT_EQ(song->events->size(), static_cast<long>(before + 2));
        std::vector<std::string> added;
        for (const std::string& line : ticksAndEvents(song->events)) {
            // ticksAndEvents leaves a single space, just before the event bytes, so these searches
            // match only the status byte of the second list's notes.
            if (line.find(" 92") != std::string::npos || line.find(" 82") != std::string::npos) {
                added.push_back(line);
            }
        }
        EXPECT_EQ(added, c.added);
    }
}

TEST_F(MixTest, SameChannelSoundsTogether) {
    auto song = makeSong(barNotes(1));
    DL_LIST list2;
    list2.append("00000000 00001 0000 00 000000 904364");
    list2.append("00000240 00002 0000 00 000000 804340");
    ASSERT_EQ(song->mix(&list2, 1, 1, 240), 0);
    std::vector<std::string> events = ticksAndEvents(song->events);
    // Sorting makes the check ignore the order of lines that share a tick; both notes on channel 1
    // are kept.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"00000000 903c64", "00000000 904364",
                                                "00000240 803c40", "00000240 804340"}));
}

TEST_F(MixTest, RefusalsLeaveTheSongAsItWas) {
    auto song = makeSong(barNotes(2));
    const std::vector<std::string> original = lines(song->events);
    DL_LIST list2;
    list2.append("00000000 00001 0000 00 000000 924064");
    // Mixed at bar 2 (offset 960), this tick would pass 99999999, the largest eight-digit tick.
    list2.append("99999990 00002 0000 00 000000 824040");
    EXPECT_EQ(song->mix(nullptr, 1, 1, 240), -1);
    EXPECT_EQ(song->mix(&list2, 1, 1, 0), -4);
    // The note-off would land past the largest tick of the column.
    EXPECT_EQ(song->mix(&list2, 2, 1, 240), -5);
    EXPECT_EQ(lines(song->events), original);
    // The refused mix did not rewrite the second list's ticks.
    EXPECT_EQ(lines(&list2)[1], "99999990 00002 0000 00 000000 824040");

    MIDI empty("/songs/empty.mid");
    EXPECT_EQ(empty.mix(&list2, 1, 1, 240), -3);
    EXPECT_EQ(empty.events->size(), 0);
    // With no list at all the refusal is -2; an existing but empty list gives -3.
    empty.setList(nullptr);
    EXPECT_EQ(empty.mix(&list2, 1, 1, 240), -2);
}

class MixRowTest : public smftest::SmfTest {
protected:
    // Sends one command line to the server and returns its replies in order.
    std::vector<std::string> run(const std::string& command) { return srv.run(command); }
    smftest::ServerRun srv;
};

TEST_F(MixRowTest, MixesASecondFileAtBarAndBeat) {
    // Division 480: the note-off at 960 becomes 480 ticks at the song's 240, so when mixed at bar
    // 5 (tick 3840) it lands at 4320.
    std::string second =
        writeSmf(smfOf(480, {{0, smftest::bytes({0xff, 0x51, 0x03, 0x07, 0xa1, 0x20})},
                             {0, smftest::bytes({0x92, 0x40, 0x64})},
                             {960, smftest::bytes({0x82, 0x40, 0x40})}}),
                 "b.mid");
    srv.server.setMidi(makeSong(barNotes(8)).release());
    EXPECT_EQ(run("MIX=" + second + "=5"), (std::vector<std::string>{"MIX=" + second}));
    std::vector<std::string> all = lines(srv.server.pMidi->events);
    // Sixteen note lines from the eight bars plus the two added notes; the tempo meta is not
    // added.
    EXPECT_EQ(all.size(), 18u);
    std::vector<std::string> added;
    for (const std::string& line : all) {
        if (line.substr(30, 2) == "92" || line.substr(30, 2) == "82")
            added.push_back(line.substr(0, 8));
        EXPECT_NE(line.substr(30, 2), "ff") << line;
    }
    EXPECT_EQ(added, (std::vector<std::string>{"00003840", "00004320"}));
    EXPECT_STREQ(srv.server.pMidi->getChannelsUsed(), "1010000000000000");
    // Without a bar the file mixes again, adding two more lines, for 20 in all.
    EXPECT_EQ(run("MIX=" + second), (std::vector<std::string>{"MIX=" + second}));
    EXPECT_EQ(lines(srv.server.pMidi->events).size(), 20u);
}

// A place the song lacks is refused and mixes nothing: a bar past the song
// never becomes its last bar, a beat its bar lacks never rolls over.
TEST_F(MixRowTest, APlaceOutsideTheSongIsRefused) {
    std::string second = writeSmf(smfOf(240, {{0, smftest::bytes({0x92, 0x40, 0x64})},
                                              {240, smftest::bytes({0x82, 0x40, 0x40})}}),
                                  "b.mid");
    // Nine bars of 3/4.
    Lines song;
    song.add(0, "ff580403021808");
    // In 3/4 a bar is 720 ticks, so the song has bars 1 to 9 with three beats each.
    for (unsigned b = 0; b < 9; ++b) song.note(1, 60, b * 720ul, 240);
    struct Case {
        std::string args;
        std::vector<std::string> replies;
    } cases[] = {
        {"=99=1", {"ERROR=Invalid parameters=99:1"}},
        {"=10", {"ERROR=Invalid parameters=10:1"}},
        {"=3=9", {"ERROR=Invalid parameters=3:9"}},
        {"=3=4", {"ERROR=Invalid parameters=3:4"}},
        {"=9=3", {"MIX=" + second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh song for each case keeps an accepted mix from changing the next case's baseline.
        srv.server.replaceSong(makeSong(song).release());
        const std::vector<std::string> original = lines(srv.server.pMidi->events);
        EXPECT_EQ(run("MIX=" + second + c.args), c.replies);
        // rfind from position 0 works as a prefix test.
        if (c.replies[0].rfind("ERROR=", 0) == 0) {
            EXPECT_EQ(lines(srv.server.pMidi->events), original);
        } else {
            EXPECT_EQ(lines(srv.server.pMidi->events).size(), original.size() + 2);
        }
    }
}

TEST_F(MixRowTest, AWindowsRelativePathNamesTheFileInTheCurrentFolder) {
    writeSmf(smfOf(240, {{0, smftest::bytes({0x92, 0x40, 0x64})},
                         {240, smftest::bytes({0x82, 0x40, 0x40})}}),
             "b.mid");
    srv.server.setMidi(makeSong(barNotes(2)).release());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working folder is restored before any expectation runs, so a failing check does not
    // leave the process in the fixture folder.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::vector<std::string> replies = run("MIX=.\\b.mid");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(replies, std::vector<std::string>{"MIX=.\\b.mid"});
    // Two bars give four note lines, plus the two mixed ones.
    EXPECT_EQ(lines(srv.server.pMidi->events).size(), 6u);
}

TEST_F(MixRowTest, FilesThatCannotBeMixedAreAnsweredWithAnError) {
    std::string text = path("notes.mid");
    testutil::writeFile(text, "these are not MIDI bytes");
    std::string good = writeSmf(smfOf(240, {{0, smftest::bytes({0x90, 0x40, 0x64})},
                                            {240, smftest::bytes({0x80, 0x40, 0x40})}}),
                                "good.mid");
    std::string smpte = writeSmf(
        smftest::header(0, 1, 0xe728) +
            smftest::track(smftest::bytes({0x00, 0x90, 0x40, 0x64}) + smftest::endOfTrack()),
        "smpte.mid");
    // With no song loaded this reply comes even for a good file.
    EXPECT_EQ(run("MIX=" + good), (std::vector<std::string>{"ERROR=No MIDI file available"}));

    srv.server.setMidi(makeSong(barNotes(2)).release());
    const std::vector<std::string> original = lines(srv.server.pMidi->events);
    EXPECT_EQ(run("MIX=" + path("missing.mid")),
              (std::vector<std::string>{"ERROR=File not found=" + path("missing.mid")}));
    EXPECT_EQ(run("MIX=" + dir), (std::vector<std::string>{"ERROR=File not found=" + dir}));
    EXPECT_EQ(run("MIX=" + text),
              (std::vector<std::string>{"ERROR=Could not mix the MIDI file=" + text}));
    EXPECT_EQ(run("MIX=" + smpte),
              (std::vector<std::string>{"ERROR=Could not mix the MIDI file=" + smpte}));
    // The bare command without a file name gets no reply at all.
    EXPECT_EQ(run("MIX"), std::vector<std::string>{});
    // None of the failed commands changed the loaded song.
    EXPECT_EQ(lines(srv.server.pMidi->events), original);

    srv.server.replaceSong(new MIDI("/songs/empty.mid"));
    EXPECT_EQ(run("MIX=" + good), (std::vector<std::string>{"ERROR=File not found=" + good}));
    // The empty song still has no events after the refusal.
    EXPECT_EQ(srv.server.pMidi->events->size(), 0);
}

}  // namespace
