/*
 * Tests the capella XML export of MidiWriter by building songs from event lines, writing each into
 * the fixture's folder, reading it back split at CR LF and comparing whole lines or slices of
 * them. exportLines is the shared write-and-read path, and systems narrows its result to the body
 * between the systems tags. Other tests cover the error codes, the server row that writes the
 * file, and well-formedness checked by xmllint when it is installed, including over corpus songs.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/capxmlwriter.h"
#include "formats/smf_server.h"
#include "tests/formats/corpus.h"
#include "tests/formats/export_fixture.h"
#include "tests/formats/smf_fixture.h"

namespace {

using exporttest::Lines;
using exporttest::makeSong;
using exporttest::splitCrLf;

// The seven lines of one note as the writer indents them. step is a lowercase letter with an
// optional "#", and octave may be negative: note 5 gives f at -1. The type is quarter whatever the
// note's length.
std::vector<std::string> noteLines(const char* step, int octave) {
    return {"    <note>",
            "      <pitch>",
            std::string("        <step>") + step + "</step>",
            "        <octave>" + std::to_string(octave) + "</octave>",
            "        <type>quarter</type>",
            "      </pitch>",
            "    </note>"};
}

// Concatenates the line groups in order, so an expected file can mix fixed lines with noteLines
// blocks.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class CapXmlTest : public smftest::SmfTest {
protected:
    // A failed write only records a failure, and the file is still read afterwards. Calls that
    // keep the default name overwrite the same out.xml.
    std::vector<std::string> exportLines(MIDI& song, const std::string& name = "out.xml") {
        MidiWriter writer(&song);
        EXPECT_EQ(writer.writeCapellaXML(path(name).c_str()), 0);
        return splitCrLf(testutil::readFile(path(name)));
    }
    // The lines between "<systems>" and "</systems>".
    std::vector<std::string> systems(MIDI& song) {
        std::vector<std::string> all = exportLines(song);
        std::vector<std::string> out;
        // inside turns on only after the push, so the "<systems>" line itself is left out. The
        // break comes before the push, so the closing tag is left out too.
        bool inside = false;
        for (const std::string& line : all) {
            if (line == "</systems>") break;
            if (inside) out.push_back(line);
            if (line == "<systems>") inside = true;
        }
        return out;
    }
};

TEST_F(CapXmlTest, TwoNotesInTwoBarsGiveTheWholeFile) {
    // The note at tick 960 opens measure 2, while in the next test a note at tick 240 stays in
    // measure 1. Both notes still come out as quarters.
    auto song = makeSong(Lines().note(1, 60, 0, 960).note(1, 64, 960, 960));
    std::vector<std::string> expected = join({
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
         std::string("<score xmlns=\"") + formats::kCapXmlNamespace + "\">", "<layout>",
         "</layout>", "<staves>", "  <staffLayout description=\"P01\">", "  </staffLayout>",
         "</staves>", "<systems>", "  <part ID=\"P01\">", "  <measure number=\"1\">"},
        noteLines("c", 4),
        {"  </measure>", "  <measure number=\"2\">"},
        noteLines("e", 4),
        {"  </measure>", "  </part>", "</systems>", "</score>"},
    });
    EXPECT_EQ(exportLines(*song), expected);
}

TEST_F(CapXmlTest, PartsAndMeasuresFollowTheNotes) {
    // name goes to SCOPED_TRACE, so a failure names its case.
    struct Case {
        const char* name;
        Lines lines;
        std::vector<std::string> systems;
    };
    // Octaves follow note/12 - 1, as the cases show: 60 gives c 4, 36 gives c 2, 59 gives b 3 and
    // 5 gives f -1. Parts follow channel number, not event order, so P01 comes before P10 even
    // though the channel-10 note is listed first.
    std::vector<Case> cases = {
        {"two notes in one bar share the measure",
         Lines().note(1, 60, 0, 240).note(1, 62, 240, 240),
         join({{"  <part ID=\"P01\">", "  <measure number=\"1\">"},
               noteLines("c", 4),
               noteLines("d", 4),
               {"  </measure>", "  </part>"}})},
        {"channels 1 and 10 in that order", Lines().note(10, 36, 0, 240).note(1, 60, 0, 240),
         join({{"  <part ID=\"P01\">", "  <measure number=\"1\">"},
               noteLines("c", 4),
               {"  </measure>", "  </part>", "  <part ID=\"P10\">", "  <measure number=\"1\">"},
               noteLines("c", 2),
               {"  </measure>", "  </part>"}})},
        {"black keys and octaves below middle c",
         Lines().note(1, 61, 0, 240).note(1, 59, 240, 240).note(1, 5, 480, 240),
         join({{"  <part ID=\"P01\">", "  <measure number=\"1\">"},
               noteLines("c#", 4),
               noteLines("b", 3),
               noteLines("f", -1),
               {"  </measure>", "  </part>"}})},
        {"velocity-0 note-ons end notes and are no notes",
         Lines().note(1, 60, 0, 240, true).note(1, 64, 240, 240, true),
         join({{"  <part ID=\"P01\">", "  <measure number=\"1\">"},
               noteLines("c", 4),
               noteLines("e", 4),
               {"  </measure>", "  </part>"}})},
        {"a song without notes has no part", Lines().add(0, "ff5804040218").add(0, "c005"), {}},
    };
    // Every case writes into the same out.xml, one after another.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = makeSong(c.lines);
        EXPECT_EQ(systems(*song), c.systems);
    }
}

TEST_F(CapXmlTest, StaffLayoutsOnlyForChannelsWithNotes) {
    // Channel 16 is listed first, yet P03 precedes P16. The program change on status c1 has no
    // note, so it gets no staff.
    auto song = makeSong(Lines().note(16, 60, 0, 240).note(3, 60, 0, 240).add(0, "c105"));
    std::vector<std::string> lines = exportLines(*song);
    // Indices 0 to 3 hold the XML declaration, the score tag and the layout pair, so the staves
    // block spans indices 4 to 9.
    std::vector<std::string> staves(lines.begin() + 4, lines.begin() + 10);
    EXPECT_EQ(staves, (std::vector<std::string>{
                          "<staves>", "  <staffLayout description=\"P03\">", "  </staffLayout>",
                          "  <staffLayout description=\"P16\">", "  </staffLayout>", "</staves>"}));
    // A song without events still writes empty staves and systems blocks.
    std::vector<std::string> empty = exportLines(*makeSong(Lines()), "empty.xml");
    EXPECT_EQ(
        std::vector<std::string>(empty.begin() + 4, empty.end()),
        (std::vector<std::string>{"<staves>", "</staves>", "<systems>", "</systems>", "</score>"}));
}

TEST_F(CapXmlTest, NotesOfAnUnnumberedListStandOutsideMeasures) {
    // These lines are appended by hand rather than through makeSong, and their notes come out with
    // no measure tags, directly inside the part.
    MIDI song("/songs/raw.mid");
    song.events->append("00000000 00001 0000 00 000000 903c64");
    song.events->append("00000240 00002 0000 00 000000 803c40");
    std::vector<std::string> lines = exportLines(song);
    std::vector<std::string> expected = join(
        {{"<systems>", "  <part ID=\"P01\">"}, noteLines("c", 4), {"  </part>", "</systems>"}});
    // The slice starts at "<systems>", which is index 8 of this file, and drops the final
    // "</score>".
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end() - 1), expected);
}

// The codes are -1 for an empty or null path, -3 for a null second argument and -2 when the folder
// is missing. writeMusicXML shares -1 and -3. An existing file is replaced, not appended to, so it
// must start with "<?xml".
TEST_F(CapXmlTest, FailuresGiveTheirCodes) {
    auto song = makeSong(Lines().note(1, 60, 0, 240));
    MidiWriter writer(song.get());
    EXPECT_EQ(writer.writeCapellaXML(""), -1);
    EXPECT_EQ(writer.writeCapellaXML(nullptr), -1);
    EXPECT_EQ(writer.writeCapellaXML(path("a.xml").c_str(), nullptr), -3);
    EXPECT_EQ(writer.writeCapellaXML(path("missing/a.xml").c_str()), -2);
    testutil::writeFile(path("old.xml"), "old");
    EXPECT_EQ(writer.writeCapellaXML(path("old.xml").c_str()), 0);
    EXPECT_EQ(testutil::readFile(path("old.xml")).rfind("<?xml", 0), 0u);
    EXPECT_EQ(writer.writeMusicXML(""), -1);
    EXPECT_EQ(writer.writeMusicXML(path("a.xml").c_str(), nullptr), -3);
    EXPECT_TRUE(boxes.empty());
}

// Without a song the row replies nothing. With one it gives a POK line and then the OK line.
TEST_F(CapXmlTest, WriteMusicXMLRowWritesCapXml) {
    smftest::ServerRun srv;
    EXPECT_TRUE(srv.run("WriteMusicXML=" + path("a.xml")).empty()) << "no song: nothing happens";
    srv.server.setMidi(makeSong(Lines().note(1, 60, 0, 240)).release());
    EXPECT_EQ(srv.run("WriteMusicXML=" + path("a.xml")),
              (std::vector<std::string>{"POK=Written=" + path("a.xml"),
                                        "OK=WriteMusicXML=WriteMusicXML"}));
    // A failed write says why, as the system gave it.
    EXPECT_EQ(srv.run("WriteMusicXML=" + path("missing/a.xml")),
              (std::vector<std::string>{
                  std::string("ERROR=file could not be written (") + std::strerror(ENOENT) + ")",
                  "OK=WriteMusicXML=WriteMusicXML"}));
    // A plain file used as a folder makes the write fail with ENOTDIR rather than ENOENT.
    testutil::writeFile(path("notes"), "x");
    EXPECT_EQ(srv.run("WriteMusicXML=" + path("notes/a.xml")),
              (std::vector<std::string>{
                  std::string("ERROR=file could not be written (") + std::strerror(ENOTDIR) + ")",
                  "OK=WriteMusicXML=WriteMusicXML"}));
    // The failed writes left the first file in place, and despite the row's name it holds the
    // capella score element.
    EXPECT_NE(testutil::readFile(path("a.xml")).find("<score xmlns="), std::string::npos);
}

// xmllint, where it is installed, checks that every export is well-formed.
TEST_F(CapXmlTest, ExportsAreWellFormedXml) {
    // command -v exits nonzero when xmllint is absent, and the test then skips.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
    Lines l;
    // Pitches 0 and 127 on channel 10, two notes at one tick and a velocity-0 note on channel 2
    // probe the extremes. The song name holds <, >, & and a quote to test escaping.
    l.note(1, 60, 0, 240).note(1, 61, 0, 240).note(10, 0, 240, 240).note(10, 127, 960, 240);
    l.note(2, 64, 0, 240, true).add(0, "ff0305507261").add(0, "ff5902fd00");
    std::vector<std::unique_ptr<MIDI>> songs;
    songs.push_back(makeSong(l, "/songs/a <b> & \"c\".mid"));
    songs.push_back(makeSong(Lines()));
    std::string files;
    for (size_t i = 0; i < songs.size(); ++i) {
        MidiWriter writer(songs[i].get());
        std::string cap = path("cap" + std::to_string(i) + ".xml");
        std::string music = path("music" + std::to_string(i) + ".xml");
        ASSERT_EQ(writer.writeCapellaXML(cap.c_str()), 0);
        ASSERT_EQ(writer.writeMusicXML(music.c_str()), 0);
        files += " '" + cap + "' '" + music + "'";
    }
    // --nonet keeps xmllint off the network. All of its output goes to a log that is shown on
    // failure.
    std::string command = "xmllint --noout --nonet" + files + " > '" + dir + "/xmllint.log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testutil::readFile(dir + "/xmllint.log");
    // MusicXML must escape every special character of the song name in the movement title.
    std::string music = testutil::readFile(path("music0.xml"));
    EXPECT_NE(music.find("<movement-title>a &lt;b&gt; &amp; &quot;c&quot;</movement-title>"),
              std::string::npos);
    EXPECT_NE(music.find("<score-part id=\"P10\">"), std::string::npos);
}

TEST_F(CapXmlTest, CorpusSongsGiveWellFormedXml) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
    std::vector<std::string> songs = corpustest::files("midi", {".mid"});
    if (songs.empty()) GTEST_SKIP() << "no corpus folder midi";
    std::string files;
    for (size_t i = 0; i < songs.size(); ++i) {
        MIDI song(songs[i].c_str());
        std::string error;
        // Any nonnegative result is accepted here, warnings included.
        ASSERT_GE(formats::readMidiFile(&song, songs[i].c_str(), 0, &error), 0) << songs[i];
        std::string name = path("corpus" + std::to_string(i) + ".xml");
        MidiWriter writer(&song);
        ASSERT_EQ(writer.writeCapellaXML(name.c_str()), 0) << songs[i];
        // Every sounding note-on is one note.
        const size_t noteOns = smftest::soundingNotes(song.events).size();
        std::string xml = testutil::readFile(name);
        size_t notes = 0;
        // The search restarts one byte past each match, so no "<note>" is counted twice.
        for (size_t at = xml.find("<note>"); at != std::string::npos;
             at = xml.find("<note>", at + 1)) {
            ++notes;
        }
        // Velocity-0 note-ons end notes, so only sounding note-ons must match the note count.
        EXPECT_EQ(notes, noteOns) << songs[i];
        files += " '" + name + "'";
    }
    std::string command = "xmllint --noout --nonet" + files + " > '" + dir + "/xmllint.log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testutil::readFile(dir + "/xmllint.log");
}

}  // namespace
