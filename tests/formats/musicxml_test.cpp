// MusicXML import: small scores built in the test, the lines they give, repeats,
// the failures with their boxes, and the MUSICXML row of the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "tests/formats/smf_fixture.h"

namespace {

using smftest::eventPart;
using smftest::lines;

// Builds one part-list entry. A midi-instrument element is added only when channel or program is
// nonzero, so scorePart("P1") declares neither, and such parts play on channel index 0 in the
// tests below.
std::string scorePart(const std::string& id, int channel = 0, int program = 0) {
    std::string s = "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name>";
    if (channel != 0 || program != 0) {
        s += "<midi-instrument id=\"" + id + "-I1\">";
        if (channel != 0) s += "<midi-channel>" + std::to_string(channel) + "</midi-channel>";
        if (program != 0) s += "<midi-program>" + std::to_string(program) + "</midi-program>";
        s += "</midi-instrument>";
    }
    return s + "</score-part>\n";
}

// Wraps part-list entries and parts in a partwise root under an XML declaration and doctype. The
// declaration stands at the very first byte because the bad-files cases refuse a document whose
// declaration follows even one newline.
std::string score(const std::string& partList, const std::string& parts) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"3.1\">\n<part-list>\n" +
           partList + "</part-list>\n" + parts + "</score-partwise>\n";
}

// Wraps measures in the part whose id must match a part-list entry. The partList and parts
// arguments of score() are built separately, so callers keep the two ids in step.
std::string part(const std::string& id, const std::string& measures) {
    return "<part id=\"" + id + "\">\n" + measures + "</part>\n";
}

// Each measure carries a width attribute as layout data. Bar starts in the expected lines come
// from note durations, never from this width.
std::string measure(int number, const std::string& content) {
    return "  <measure number=\"" + std::to_string(number) + "\" width=\"200\">\n" + content +
           "  </measure>\n";
}

// Divisions is the number of units in a quarter. Key and clef are fixed. Only divisions, beats and
// beat type vary, down to 0, -4, 256 or a beat type of 3 in the refused cases.
std::string attributes(int divisions, int beats = 4, int beatType = 4) {
    return "    <attributes><divisions>" + std::to_string(divisions) +
           "</divisions><key><fifths>0</fifths></key><time><beats>" + std::to_string(beats) +
           "</beats><beat-type>" + std::to_string(beatType) +
           "</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
}

// A pitched note; x is its first attribute (the engraver's position), "" for none.
std::string note(char step, int octave, int duration, const std::string& x = "",
                 const std::string& extra = "", int alter = 0) {
    // A note given an engraver's position gets both default-x and default-y. The chord cases show
    // that equal default-x values on two notes do not make them a chord.
    std::string s =
        x.empty() ? "    <note>" : "    <note default-x=\"" + x + "\" default-y=\"-5\">";
    s += "<pitch><step>" + std::string(1, step) + "</step>";
    // The alter element is written only for a nonzero alteration, so note('C', 4, 1, "", "", 1)
    // gives C sharp, note 61.
    if (alter != 0) s += "<alter>" + std::to_string(alter) + "</alter>";
    // Every note is typed a quarter whatever its duration. Lengths in the expectations follow
    // duration alone, e.g. duration 3 at divisions 1 plays 720 ticks.
    s += "<octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
         std::to_string(duration) + "</duration><voice>1</voice><type>quarter</type>" + extra +
         "</note>\n";
    return s;
}

// A rest has no pitch element. The reader writes it as note 1 with velocity 0, which still takes
// up its duration.
std::string rest(int duration) {
    return "    <note><rest/><duration>" + std::to_string(duration) +
           "</duration><voice>1</voice></note>\n";
}

// Location is "left" or "right". Marks holds repeat or ending elements, optionally with a
// bar-style.
std::string barline(const std::string& location, const std::string& marks) {
    return "    <barline location=\"" + location + "\">" + marks + "</barline>\n";
}

// The metronome mark always reads 60 per minute, while the expected tempo lines follow the sound
// attributes. For example, tempo="120" gives 500000 microseconds per quarter even though the
// metronome says 60.
std::string tempo(const std::string& soundAttributes) {
    return "    <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
           "</beat-unit><per-minute>60</per-minute></metronome></direction-type><sound " +
           soundAttributes + "/></direction>\n";
}

using smftest::NoteOn;

// Sounding note-ons in list order (rests are note 1 with velocity 0).
std::vector<NoteOn> notes(const MIDI& song) { return smftest::soundingNotes(song.events); }

// Lines whose status and data begin with prefix ("ff51", "c9", ...).
std::vector<std::string> linesWith(const MIDI& song, const std::string& prefix) {
    // The prefix is matched against the hex text of status and data. So "c" selects every program
    // change, "9001" selects note-ons of note 1 on channel index 0, and "803c" selects note-offs
    // of note 60 there.
    std::vector<std::string> out;
    for (const std::string& l : lines(song.events)) {
        if (eventPart(l).compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
}

std::string textOf(const std::string& line) {
    // eventPart gives the hex digits of the event, e.g. "ff01" followed by a length byte and the
    // text bytes.
    std::string data = eventPart(line);
    std::string text;
    // Skips the first six hex digits (type ff01 and a one-byte length), then turns each following
    // pair into one character. The i + 1 bound drops a lone final digit.
    for (size_t i = 6; i + 1 < data.size(); i += 2) {
        text += static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16));
    }
    return text;
}

// Text events as "tick text".
std::vector<std::string> texts(const MIDI& song) {
    std::vector<std::string> out;
    for (const std::string& l : linesWith(song, "ff01")) {
        // Prefixes the decoded text with the line's tick as a decimal number, so lists compare as
        // strings such as "960 ..." without leading zeros.
        out.push_back(std::to_string(midiUtils::getTimestamp(l.c_str())) + " " + textOf(l));
    }
    return out;
}

// The text event at tick 0 that each text list below expects first, ahead of any text read from
// the score itself.
const char kConverted[] = "0 Converted from MusicXML format by Quorin MIDI player 1.0";

// Well-formed XML documents that are no MusicXML score.
const char kSvg[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">\n"
    "  <title>note</title>\n"
    "  <ellipse cx=\"20\" cy=\"30\" rx=\"8\" ry=\"5\"/>\n"
    "  <text x=\"40\" y=\"30\"><tspan>C4</tspan></text>\n"
    "</svg>\n";
// A document with a doctype, an html root and the word score-partwise only as link text. The -10
// refusal shows that neither text nor doctype makes it a score.
const char kXhtml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Songs</title></head>\n"
    "<body><p>A <b>score</b>: <a href=\"s.xml\">score-partwise</a></p></body></html>\n";
// A document whose root is score, carrying part, measure, note, step and octave elements much like
// a MusicXML score. It is refused with -10 all the same.
const char kCapXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<score xmlns=\"http://www.capella.de/CapXML/1.0\">\n<layout>\n</layout>\n<staves>\n"
    "  <staffLayout description=\"P01\">\n  </staffLayout>\n</staves>\n<systems>\n"
    "  <part ID=\"P01\">\n  <measure number=\"1\">\n    <note>\n      <pitch>\n"
    "        <step>c</step>\n        <octave>4</octave>\n        <type>quarter</type>\n"
    "      </pitch>\n    </note>\n  </measure>\n  </part>\n</systems>\n</score>\n";

// Extends SmfTest, whose path(), boxes and captions the tests use, with score writing and
// importing. Every import writes the document to a file first and reads it back through a
// MidiReader bound to the song.
class MusicXmlTest : public smftest::SmfTest {
protected:
    std::string writeScore(const std::string& xml, const std::string& name = "score.xml") {
        // path() places the file under the fixture's directory. Writing the same name again
        // replaces the earlier score, so each import sees only its own document.
        std::string file = path(name);
        testutil::writeFile(file, xml);
        return file;
    }
    // Imports xml written to a file into song; the import's result.
    int import(const std::string& xml, MIDI& song) {
        std::string file = writeScore(xml);
        // The reader gets the file name both at construction and in importMusicXML. Both names
        // point to the file just written.
        MidiReader reader(file.c_str(), &song);
        return reader.importMusicXML(file.c_str());
    }
    // One part P1 with the given measures.
    int importPart(const std::string& measures, MIDI& song, int channel = 0, int program = 0) {
        // Single-part shortcut. Channel and program go into scorePart, where zero means leaving
        // them out.
        return import(score(scorePart("P1", channel, program), part("P1", measures)), song);
    }
};

// A 4/4 part, four quarters and a whole note, played with program 1 on the default channel.
TEST_F(MusicXmlTest, OnePartInFourFourGivesItsLinesInOrder) {
    MIDI song("score.xml");
    std::string measures = measure(1, attributes(1) + note('C', 4, 1) + note('D', 4, 1) +
                                          note('E', 4, 1) + note('F', 4, 1)) +
                           measure(2, note('G', 4, 4));
    // 12 is one past the highest count in the lines below (00011). In the repeat test, 23 is
    // likewise one past the count of its last note-off.
    EXPECT_EQ(importPart(measures, song, 0, 1), 12);
    // Fields are tick, count, bar, beat, a six-digit field and the event in hex. The count 00000
    // lines hold the text, a tempo of 0x0927c0 = 600000 microseconds per quarter, and 4/4. Program
    // 1 becomes c000. Each note-off lies one tick before the next onset, e.g. 903c55 at 0 and
    // 803c55 at 239, velocity 0x55 = 85.
    std::vector<std::string> expected = {
        "00000000 00000 0001 01 000000 ff0138436f6e7665727465642066726f6d204d75736963584d4c2066"
        "6f726d61742062792051756f72696e204d49444920706c6179657220312e30",
        "00000000 00000 0001 01 000000 ff51030927c0",
        "00000000 00000 0001 01 000000 ff580404021808",
        "00000000 00001 0001 01 000000 c000",
        "00000000 00002 0001 01 000000 903c55",
        "00000239 00003 0001 01 000000 803c55",
        "00000240 00004 0001 02 000000 903e55",
        "00000479 00005 0001 02 000000 803e55",
        "00000480 00006 0001 03 000000 904055",
        "00000719 00007 0001 03 000000 804055",
        "00000720 00008 0001 04 000000 904155",
        "00000959 00009 0001 04 000000 804155",
        "00000960 00010 0002 01 000000 904355",
        "00001919 00011 0002 04 000000 804355",
    };
    // Lines of one tick and count may come in either order.
    std::vector<std::string> got = lines(song.events);
    // Only the first 14 characters (tick, a space and the count) must ascend. The sort after it
    // makes the exact comparison independent of the order among lines sharing both.
    EXPECT_TRUE(std::is_sorted(
        got.begin(), got.end(),
        [](const std::string& a, const std::string& b) { return a.compare(0, 14, b, 0, 14) < 0; }));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // One digit per channel, channel index 0 first. Only the first channel is used.
    EXPECT_STREQ(song.getChannelsUsed(), "1000000000000000");
    EXPECT_EQ(song.no_bars, 2);
    EXPECT_TRUE(boxes.empty());
}

// Ticks are duration × 240 / divisions, truncated. Each case plays two notes of one length so the
// second onset shows the length.
TEST_F(MusicXmlTest, DurationsAreQuartersOfDivisionsTruncatedToTicks) {
    struct Case {
        int divisions;
        int duration;
        unsigned long ticks;
    } cases[] = {{1, 1, 240}, {480, 480, 240}, {2, 1, 120}, {3, 1, 80},
                 {4, 6, 360}, {480, 160, 80},  {7, 1, 34},  {1, 4, 960}};
    // Worked values: 1 unit at divisions 7 is 240/7 = 34.28, so 34 ticks. 6 units at divisions 4
    // is 360 ticks. 160 units at divisions 480 is 80 ticks.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.divisions) + "/" + std::to_string(c.duration));
        MIDI song("score.xml");
        ASSERT_GE(importPart(measure(1, attributes(c.divisions) + note('C', 4, c.duration) +
                                            note('D', 4, c.duration)),
                             song),
                  0);
        EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 60}, {c.ticks, 0, 62}}));
        std::vector<std::string> offs = linesWith(song, "803c");
        ASSERT_EQ(offs.size(), 1u);
        // C's note-off lies one tick before D's onset in every case, so even the 34-tick note ends
        // on tick 33.
        EXPECT_EQ(midiUtils::getTimestamp(offs[0].c_str()), c.ticks - 1);
    }
}

// Pitch is the step's semitone plus alter plus 12 × (octave + 1). C sharp 4 is 61, B flat 4 is 70,
// A0 is 21, C8 is 108 and G9 is 127.
TEST_F(MusicXmlTest, PitchesFollowStepOctaveAndTheNotesOwnAlteration) {
    MIDI song("score.xml");
    std::string measures =
        measure(1, attributes(1) + note('C', 4, 1, "", "", 1) + note('D', 4, 1) +
                       note('B', 4, 1, "", "", -1) + note('A', 0, 1) + note('C', 8, 1) +
                       note('G', 9, 1) + note('B', 9, 1) + note('E', 4, 1));
    // No channel or program is given, so all notes are on channel index 0.
    ASSERT_GE(importPart(measures, song), 0);
    // B9 would be note 131: it is left out, and its time still passes.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 61},
                                                {240, 0, 62},
                                                {480, 0, 70},
                                                {720, 0, 21},
                                                {960, 0, 108},
                                                {1200, 0, 127},
                                                {1680, 0, 64}}));
}

TEST_F(MusicXmlTest, RestsAreSilentNotesThatKeepTheirLength) {
    MIDI song("score.xml");
    // At divisions 2 the rest of 3 units lasts 3 × 240 / 2 = 360 ticks. C4 therefore starts at
    // 360.
    ASSERT_GE(importPart(measure(1, attributes(2) + rest(3) + note('C', 4, 1)), song), 0);
    // The rest shows as 900100, note 1 at velocity 0, and ends at 359 with 800100, one tick before
    // C.
    EXPECT_EQ(linesWith(song, "9001"),
              std::vector<std::string>{"00000000 00001 0001 01 000000 900100"});
    EXPECT_EQ(linesWith(song, "8001"),
              std::vector<std::string>{"00000359 00002 0001 02 000000 800100"});
    // notes() skips velocity-0 note-ons, so the rest is absent and C is the only sounding note.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{360, 0, 60}}));
}

// A sounding note: note-on tick, note-off tick, channel and pitch.
struct Span {
    unsigned long on;
    unsigned long off;
    unsigned channel;
    unsigned pitch;
    bool operator==(const Span& o) const {
        return on == o.on && off == o.off && channel == o.channel && pitch == o.pitch;
    }
};

// Lets gtest print Span values when an EXPECT_EQ on span vectors fails.
std::ostream& operator<<(std::ostream& os, const Span& n) {
    return os << "{" << n.on << "-" << n.off << ", ch" << n.channel << ", " << n.pitch << "}";
}

// The sounding notes of a song, each with the first note end after it.
std::vector<Span> spans(const MIDI& song) {
    std::vector<std::string> all = lines(song.events);
    std::vector<Span> out;
    for (size_t i = 0; i < all.size(); i++) {
        const char* l = all[i].c_str();
        // Velocity-0 note-ons are ends or rests, never onsets, so they are skipped here.
        if ((midiUtils::getType(l) & 0xf0u) != 0x90 || midiUtils::getVelocity(l) == 0) continue;
        Span n{midiUtils::getTimestamp(l), 0, midiUtils::getChannel(l), midiUtils::getNote(l)};
        for (size_t j = i + 1; j < all.size(); j++) {
            const char* e = all[j].c_str();
            const unsigned kind = midiUtils::getType(e) & 0xf0u;
            // An end is either an 0x80 line or a 0x90 line with velocity 0, on the same channel
            // and pitch.
            if ((kind == 0x80 || (kind == 0x90 && midiUtils::getVelocity(e) == 0)) &&
                midiUtils::getChannel(e) == n.channel && midiUtils::getNote(e) == n.pitch) {
                n.off = midiUtils::getTimestamp(e);
                break;
            }
        }
        // A note with no end found keeps off at 0.
        out.push_back(n);
    }
    return out;
}

// A backup moves the current time back by duration units. The cases show it stops at the start of
// the measure.
std::string backup(int duration) {
    return "    <backup><duration>" + std::to_string(duration) + "</duration></backup>\n";
}

// A forward moves the current time ahead without sounding, like a rest that writes no line.
std::string forward(int duration) {
    return "    <forward><duration>" + std::to_string(duration) + "</duration></forward>\n";
}

// Extra elements appended to a note. A note may take several, e.g. kChord + kTieStart, or kTieStop
// + kTieStart for a middle link.
const std::string kChord = "<chord/>";
const std::string kTieStart = "<tie type=\"start\"/>";
const std::string kTieStop = "<tie type=\"stop\"/>";

// Each case is one part (channel 1) read with divisions 1 (a quarter is 240 ticks).
struct TimeCase {
    const char* name;
    std::string measures;
    std::vector<Span> expected;
};

// Runs TimeCase tables. Each case imports into a fresh song and must give no box.
class MusicXmlTimeTest : public MusicXmlTest {
protected:
    // Imports each case; its notes must be the expected ones, in list order or,
    // where voices interleave, in onset order.
    template <size_t N>
    void check(const TimeCase (&cases)[N], bool byOnset = false) {
        // Onset first, then pitch. This gives a fixed order to notes that start together in
        // different voices.
        auto order = [](const Span& a, const Span& b) {
            return a.on != b.on ? a.on < b.on : a.pitch < b.pitch;
        };
        for (const TimeCase& c : cases) {
            SCOPED_TRACE(c.name);
            MIDI song("score.xml");
            ASSERT_GE(importPart(c.measures, song), 0);
            std::vector<Span> got = spans(song);
            std::vector<Span> want = c.expected;
            // Sorting both sides by onset lets a voice written after a backup be compared whatever
            // list position its events took.
            if (byOnset) {
                std::sort(got.begin(), got.end(), order);
                std::sort(want.begin(), want.end(), order);
            }
            EXPECT_EQ(got, want);
            EXPECT_TRUE(boxes.empty());
        }
    }
};

TEST_F(MusicXmlTimeTest, ChordNotesSoundWithTheNoteBeforeThem) {
    // Each span is {on, off, channel, pitch}. Ends lie one tick before the tick where the note's
    // length runs out.
    const TimeCase cases[] = {
        {"a chord and the note after it",
         measure(1, attributes(1) + note('C', 4, 1) + note('E', 4, 1, "", kChord) +
                        note('G', 4, 1, "", kChord) + note('B', 4, 1)),
         {{0, 239, 0, 60}, {0, 239, 0, 64}, {0, 239, 0, 67}, {240, 479, 0, 71}}},
        {"chord notes of other lengths take no time",
         measure(1,
                 attributes(1) + note('C', 4, 2) + note('E', 4, 1, "", kChord) + note('D', 4, 1)),
         {{0, 479, 0, 60}, {0, 239, 0, 64}, {480, 719, 0, 62}}},
        {"the engraver's position joins nothing",
         measure(1, attributes(1) + note('C', 4, 1, "10") + note('E', 4, 3, "10")) +
             measure(2, note('D', 4, 1, "10")),
         {{0, 239, 0, 60}, {240, 959, 0, 64}, {960, 1199, 0, 62}}},
        {"a chord without a first note is an ordinary note",
         measure(1, attributes(1) + note('C', 4, 1, "", kChord) + note('E', 4, 1)),
         {{0, 239, 0, 60}, {240, 479, 0, 64}}},
        {"a chord after a backup has no first note",
         measure(1, attributes(1) + note('C', 4, 2) + backup(2) + note('E', 4, 1, "", kChord)),
         {{0, 479, 0, 60}, {0, 239, 0, 64}}},
        {"a grace note is no first note",
         measure(1, attributes(1) + note('C', 4, 1) +
                        "<note><grace/><pitch><step>A</step><octave>4</octave></pitch></note>" +
                        note('E', 4, 1, "", kChord)),
         {{0, 239, 0, 60}, {0, 239, 0, 64}}},
    };
    // In list order: each case lists spans in the order their note-ons appear in the song.
    check(cases);
}

TEST_F(MusicXmlTimeTest, BackupAndForwardPlaceVoicesInTheirMeasure) {
    // Voices are compared by onset because lines of later voices need not follow the list's time
    // order.
    const TimeCase cases[] = {
        {"a second voice sounds with the first",
         measure(1,
                 attributes(1) + note('C', 5, 2) + note('D', 5, 2) + backup(4) + note('C', 3, 4)) +
             measure(2, note('E', 5, 4)),
         {{0, 479, 0, 72}, {480, 959, 0, 74}, {0, 959, 0, 48}, {960, 1919, 0, 76}}},
        {"a forward skips time in a voice",
         measure(1, attributes(1) + note('C', 5, 4) + backup(4) + forward(3) + note('C', 3, 1)),
         {{0, 959, 0, 72}, {720, 959, 0, 48}}},
        {"a short last voice does not shorten the measure",
         measure(1, attributes(1) + note('C', 5, 4) + backup(4) + note('C', 3, 1)) +
             measure(2, note('D', 5, 1)),
         {{0, 959, 0, 72}, {0, 239, 0, 48}, {960, 1199, 0, 74}}},
        {"a backup past the measure start stops at the start",
         measure(1, attributes(1) + note('C', 5, 4)) +
             measure(2, note('D', 5, 2) + backup(9) + note('D', 3, 1)),
         {{0, 959, 0, 72}, {960, 1439, 0, 74}, {960, 1199, 0, 50}}},
        {"thirds of a quarter do not drift",
         measure(1, attributes(3) + note('C', 4, 1) + note('D', 4, 1) + note('E', 4, 1) +
                        note('F', 4, 1) + backup(3) + note('C', 3, 1)),
         {{0, 79, 0, 60},
          {80, 159, 0, 62},
          {160, 239, 0, 64},
          {240, 319, 0, 65},
          {80, 159, 0, 48}}},
    };
    // Voices interleave in these cases, so expected and got are both sorted by onset.
    check(cases, true);
}

// Tied notes of one pitch give a single note-on and one end at the last link's end.
TEST_F(MusicXmlTimeTest, TiesJoinNotesIntoOne) {
    const TimeCase cases[] = {
        {"two tied quarters",
         measure(1, attributes(1) + note('C', 4, 1, "", kTieStart) + note('C', 4, 1, "", kTieStop) +
                        note('E', 4, 1)),
         {{0, 479, 0, 60}, {480, 719, 0, 64}}},
        {"a chain over the bar line",
         measure(1, attributes(1) + rest(3) + note('C', 4, 1, "", kTieStart)) +
             measure(2, note('C', 4, 4, "", kTieStop + kTieStart)) +
             measure(3, note('C', 4, 1, "", kTieStop)),
         {{720, 2159, 0, 60}}},
        {"tied chords",
         measure(1, attributes(1) + note('C', 4, 1, "", kTieStart) +
                        note('E', 4, 1, "", kChord + kTieStart) + note('C', 4, 1, "", kTieStop) +
                        note('E', 4, 1, "", kChord + kTieStop)),
         {{0, 479, 0, 60}, {0, 479, 0, 64}}},
        {"a tie to nothing ends where its note ends",
         measure(
             1, attributes(1) + note('C', 4, 1, "", kTieStart) + note('D', 4, 1) + note('C', 4, 1)),
         {{0, 239, 0, 60}, {240, 479, 0, 62}, {480, 719, 0, 60}}},
        {"a tie from nothing is played",
         measure(1, attributes(1) + note('C', 4, 1, "", kTieStop) + note('C', 4, 1)),
         {{0, 239, 0, 60}, {240, 479, 0, 60}}},
    };
    check(cases);
}

TEST_F(MusicXmlTest, ATranspositionGivesTheSoundingPitch) {
    // Chromatic -2 lowers the written pitch two semitones: D4 (62) sounds as 60.
    const std::string clarinet =
        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
        "</transpose>";
    // Octave-change -1 lowers by 12: E4 (64) sounds as 52.
    const std::string guitar =
        "<transpose><diatonic>0</diatonic><chromatic>0</chromatic>"
        "<octave-change>-1</octave-change></transpose>";
    // P1's second measure resets chromatic to 0, so its D4 at 960 sounds 62 again. P2 and P3 use
    // channel indexes 1 and 2.
    std::string xml =
        score(scorePart("P1", 1) + scorePart("P2", 2) + scorePart("P3", 3),
              part("P1", measure(1, "<attributes><divisions>1</divisions>" + clarinet +
                                        "</attributes>" + note('D', 4, 4)) +
                             measure(2,
                                     "<attributes><transpose><chromatic>0</chromatic></transpose>"
                                     "</attributes>" +
                                         note('D', 4, 1))) +
                  part("P2", measure(1, "<attributes><divisions>1</divisions>" + guitar +
                                            "</attributes>" + note('E', 4, 1))) +
                  // A transposition holds for its own part only.
                  part("P3", measure(1, attributes(1) + note('D', 4, 1))));
    MIDI song("score.xml");
    ASSERT_GE(import(xml, song), 0);
    std::vector<NoteOn> got = notes(song);
    // Parts arrive as separate stretches of the list, so onsets are ordered by tick and then
    // channel before comparing.
    std::sort(got.begin(), got.end(), [](const NoteOn& a, const NoteOn& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.channel < b.channel;
    });
    EXPECT_EQ(got, (std::vector<NoteOn>{{0, 0, 60}, {0, 1, 52}, {0, 2, 62}, {960, 0, 62}}));
}

// A drum part: two instruments with their keys, the first on channel 10.
std::string drumPart(const std::string& channel) {
    return "<score-part id=\"D\"><part-name>Drums</part-name>"
           "<score-instrument id=\"D-I36\"><instrument-name>Bass Drum</instrument-name>"
           "</score-instrument>"
           "<score-instrument id=\"D-I43\"><instrument-name>Hi-Hat</instrument-name>"
           "</score-instrument>"
           "<midi-instrument id=\"D-I36\">" +
           channel +
           "<midi-program>1</midi-program><midi-unpitched>36</midi-unpitched></midi-instrument>"
           "<midi-instrument id=\"D-I43\">" +
           channel + "<midi-unpitched>43</midi-unpitched></midi-instrument></score-part>\n";
}

// The display step and octave default to F5. An empty instrument id writes no instrument element,
// so the note names none.
std::string drum(const std::string& instrument, char step = 'F', int octave = 5) {
    std::string s = "    <note><unpitched><display-step>" + std::string(1, step) +
                    "</display-step><display-octave>" + std::to_string(octave) +
                    "</display-octave></unpitched><duration>1</duration>";
    if (!instrument.empty()) s += "<instrument id=\"" + instrument + "\"/>";
    return s + "<voice>1</voice></note>\n";
}

TEST_F(MusicXmlTest, UnpitchedNotesPlayTheirInstrumentsKey) {
    const std::string drums =
        measure(1, attributes(1) + drum("D-I36") + drum("D-I43") + drum("") + drum("D-I99"));
    struct Case {
        const char* name;
        std::string partList;
        std::vector<NoteOn> expected;
    } cases[] = {
        // Without an instrument of its own a note plays the part's first key.
        {"keys on the part's channel",
         drumPart("<midi-channel>10</midi-channel>"),
         {{0, 9, 35}, {240, 9, 42}, {480, 9, 35}, {720, 9, 35}}},
        {"a part on another channel",
         drumPart("<midi-channel>3</midi-channel>"),
         {{0, 2, 35}, {240, 2, 42}, {480, 2, 35}, {720, 2, 35}}},
        {"percussion without a channel plays on channel 10",
         drumPart(""),
         {{0, 9, 35}, {240, 9, 42}, {480, 9, 35}, {720, 9, 35}}},
        // Without midi-unpitched a note plays its display step and octave (F5).
        {"no keys at all", scorePart("D"), {{0, 9, 77}, {240, 9, 77}, {480, 9, 77}, {720, 9, 77}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI song("score.xml");
        ASSERT_GE(import(score(c.partList, part("D", drums)), song), 0);
        EXPECT_EQ(notes(song), c.expected);
    }
}

TEST_F(MusicXmlTest, ASecondPartRestartsAndMeetsTheFirstAtEveryBar) {
    MIDI song("score.xml");
    // Part 1 fills bars at 0, 960 and 1920 with six notes.
    std::string p1 = part("P1", measure(1, attributes(1) + note('C', 4, 1) + note('D', 4, 1) +
                                               note('E', 4, 1) + note('F', 4, 1)) +
                                    measure(2, note('G', 4, 4)) + measure(3, note('A', 4, 4)));
    // Its second bar is short: the third still starts with the first part's.
    std::string p2 = part("P2", measure(1, attributes(1) + rest(4)) + measure(2, note('C', 3, 2)) +
                                    measure(3, note('E', 3, 4)));
    ASSERT_GE(import(score(scorePart("P1", 1) + scorePart("P2", 2), p1 + p2), song), 0);
    std::vector<NoteOn> got = notes(song);
    std::vector<NoteOn> second;
    for (const NoteOn& e : got) {
        if (e.channel == 1) second.push_back(e);
    }
    // Part 2 is on channel index 1. Its rest bar adds no sounding note, so part 2 gives only two
    // onsets.
    EXPECT_EQ(second, (std::vector<NoteOn>{{960, 1, 48}, {1920, 1, 52}}));
    // Six onsets from part 1 plus two from part 2. Rests are not counted because notes() skips
    // velocity 0.
    EXPECT_EQ(got.size(), 8u);
    EXPECT_STREQ(song.getChannelsUsed(), "1100000000000000");
}

// Both values are given from one and written from zero: channel 10 is status c9, program 128 is
// 7f, and program 41 is 0x28.
TEST_F(MusicXmlTest, MidiChannelAndProgramCountFromOne) {
    struct Case {
        int channel;
        int program;
        const char* programLine;
        unsigned noteChannel;
    } cases[] = {{10, 1, "c900", 9}, {1, 128, "c07f", 0}, {16, 41, "cf28", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programLine);
        MIDI song("score.xml");
        ASSERT_GE(
            importPart(measure(1, attributes(1) + note('C', 4, 1)), song, c.channel, c.program), 0);
        // The prefix "c" catches every program change, so exactly one such line must exist for the
        // part.
        std::vector<std::string> programs = linesWith(song, "c");
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_EQ(eventPart(programs[0]), c.programLine);
        EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, c.noteChannel, 60}}));
    }
}

TEST_F(MusicXmlTest, ChannelAndProgramOutsideTheirRangesAreClamped) {
    // P1 asks for channel 0 and program 0, and P2 for 99 and 300. The reader brings each into its
    // range instead of refusing the score.
    std::string xml = score(
        "<score-part id=\"P1\"><midi-instrument id=\"I\"><midi-channel>0</midi-channel>"
        "<midi-program>0</midi-program></midi-instrument></score-part>\n"
        "<score-part id=\"P2\"><midi-instrument id=\"J\"><midi-channel>99</midi-channel>"
        "<midi-program>300</midi-program></midi-instrument></score-part>\n",
        part("P1", measure(1, attributes(1) + note('C', 4, 1))) +
            part("P2", measure(1, attributes(1) + note('D', 4, 1))));
    MIDI song("score.xml");
    ASSERT_GE(import(xml, song), 0);
    std::vector<std::string> programs = linesWith(song, "c");
    ASSERT_EQ(programs.size(), 2u);
    // Zeros become the lowest values: channel index 0, program 0.
    EXPECT_EQ(eventPart(programs[0]), "c000");
    // Too-large values become the highest: channel index 15 (cf) and program 127 (7f). The D note
    // follows on channel index 15.
    EXPECT_EQ(eventPart(programs[1]), "cf7f");
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 60}, {0, 15, 62}}));
}

TEST_F(MusicXmlTest, AStaffNumberChoosesTheChannel) {
    MIDI song("score.xml");
    // The part asks for channel 5 (index 4), but each note carries a staff element.
    std::string measures = measure(1, attributes(1) + note('C', 5, 1, "", "<staff>1</staff>") +
                                          note('C', 3, 1, "", "<staff>2</staff>"));
    ASSERT_GE(importPart(measures, song, 5), 0);
    // The staff-1 note lands on index 1 and the staff-2 note on index 2. The staff number, not the
    // part's channel, picks the channel here.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 1, 72}, {240, 2, 48}}));
}

TEST_F(MusicXmlTest, TimeSignaturesAreInsertedAtTheirTickAndNumberTheBars) {
    MIDI song("score.xml");
    // 3/4 bars of 720 ticks: bar 1 is 0-719, bar 2 (a quarter and a half) is 720-1439, and bar 3
    // switches to 6/8 at 1440.
    std::string measures =
        measure(1, attributes(1, 3, 4) + note('C', 4, 1) + note('D', 4, 1) + note('E', 4, 1)) +
        measure(2, note('F', 4, 1) + note('G', 4, 2)) +
        measure(3,
                "    <attributes><time><beats>6</beats><beat-type>8</beat-type></time>"
                "</attributes>\n" +
                    note('A', 4, 1) + note('B', 4, 1) + note('C', 5, 1));
    ASSERT_GE(importPart(measures, song), 0);
    std::vector<std::string> signatures = linesWith(song, "ff58");
    ASSERT_EQ(signatures.size(), 2u);
    // 0403 is 4 beats of 2^3? No: the fields are numerator 3, denominator as a power of two (02
    // gives 4), then 18 and 08.
    EXPECT_EQ(signatures[0], "00000000 00000 0001 01 000000 ff580403021808");
    // The 6/8 line sits at tick 1440, where bar 3 starts.
    EXPECT_EQ(signatures[1].substr(0, 8), "00001440");
    // Numerator 6 and denominator power 03, i.e. eighths.
    EXPECT_EQ(eventPart(signatures[1]), "ff580406031808");
    // The song keeps the numerator and denominator of the last signature read.
    EXPECT_EQ(song.taktZaehler, 6);
    EXPECT_EQ(song.taktNenner, 8);
    std::vector<std::string> bars;
    // Tick, count, bar and beat of each onset. In 6/8 the beat counts eighths, so quarters at
    // 1440, 1680 and 1920 are beats 1, 3 and 5.
    for (const std::string& l : linesWith(song, "90")) bars.push_back(l.substr(0, 22));
    EXPECT_EQ(bars, (std::vector<std::string>{"00000000 00001 0001 01", "00000240 00003 0001 02",
                                              "00000480 00005 0001 03", "00000720 00007 0002 01",
                                              "00000960 00009 0002 02", "00001440 00011 0003 01",
                                              "00001680 00013 0003 03", "00001920 00015 0003 05"}));
}

TEST_F(MusicXmlTest, PartsThatRepeatASignatureChangeGiveOneLineAndTheRightBars) {
    // Each part changes from 4/4 to 3/4 at its second measure, so both parts carry the same
    // change.
    auto threeFour = [](char step) {
        return measure(1, attributes(1) + note(step, 4, 4)) +
               measure(2, attributes(1, 3, 4) + note(step, 4, 3)) + measure(3, note(step, 4, 3));
    };
    MIDI song("score.xml");
    ASSERT_GE(import(score(scorePart("P1", 1) + scorePart("P2", 2),
                           part("P1", threeFour('C')) + part("P2", threeFour('E'))),
                     song),
              0);
    std::vector<std::string> signatures;
    for (const std::string& l : linesWith(song, "ff58")) signatures.push_back(l.substr(0, 22));
    // Only one line at 0 and one at 960 remain, although each part declares the signature on its
    // own.
    EXPECT_EQ(signatures,
              (std::vector<std::string>{"00000000 00000 0001 01", "00000960 00000 0002 01"}));
    std::vector<std::string> bars;
    for (const std::string& l : lines(song.events)) {
        if ((midiUtils::getType(l.c_str()) & 0xf0u) == 0x90) {
            // Keeps the tick plus bar and beat (columns 14 to 21 hold a space, the bar, a space
            // and the beat).
            bars.push_back(l.substr(0, 8) + l.substr(14, 8));
        }
    }
    // Both parts' onsets match pairwise. Bar 3 starts at 960 + 720 = 1680, following the 3/4
    // length.
    EXPECT_EQ(bars, (std::vector<std::string>{"00000000 0001 01", "00000000 0001 01",
                                              "00000960 0002 01", "00000960 0002 01",
                                              "00001680 0003 01", "00001680 0003 01"}));
}

TEST_F(MusicXmlTest, TempoMarksGoWhereTheyStand) {
    struct Case {
        const char* name;
        std::string measures;
        std::vector<std::string> tempos;
    } cases[] = {
        {"before the first note",
         measure(1, attributes(1) + tempo("tempo=\"60\"") + note('C', 4, 4)) +
             measure(2, note('D', 4, 4)),
         {"00000000 00000 0001 01 000000 ff51030f4240"}},
        {"in a later bar",
         measure(1, attributes(1) + note('C', 4, 4)) +
             measure(2, tempo("tempo=\"120\" dynamics=\"80\"") + note('D', 4, 4)),
         {"00000960 00000 0002 01 000000 ff510307a120"}},
        {"between notes, two marks",
         measure(1, attributes(1) + tempo("tempo=\"90.5\"") + note('C', 4, 2) +
                        tempo("tempo=\"45\"") + note('D', 4, 2)),
         {"00000000 00000 0001 01 000000 ff51030a2c2a",
          "00000480 00000 0001 03 000000 ff5103145855"}},
        {"dynamics only: the default tempo",
         measure(1, attributes(1) + tempo("dynamics=\"80\"") + note('C', 4, 4)),
         {"00000000 00000 0001 01 000000 ff51030927c0"}},
        {"one beat per minute is the slowest tempo the line holds",
         measure(1, attributes(1) + tempo("tempo=\"1\"") + note('C', 4, 4)),
         {"00000000 00000 0001 01 000000 ff5103ffffff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI song("score.xml");
        ASSERT_GE(importPart(c.measures, song), 0);
        EXPECT_EQ(linesWith(song, "ff51"), c.tempos);
    }
}

TEST_F(MusicXmlTest, ARepeatCopiesItsStretchAndTheImportGoesOnBehindIt) {
    MIDI song("score.xml");
    // Measure 1 is closed by a backward repeat. Its four quarters are copied to 960-1919, and
    // measure 2 follows at 1920.
    std::string measures =
        measure(1, barline("left", "<repeat direction=\"forward\"/>") + attributes(1) +
                       note('C', 4, 1) + note('D', 4, 1) + note('E', 4, 1) + note('F', 4, 1) +
                       barline("right",
                               "<bar-style>light-heavy</bar-style>"
                               "<repeat direction=\"backward\"/>")) +
        measure(2, note('G', 4, 4));
    // Measure 2's G ends with count 00022, one less than the result.
    ASSERT_EQ(importPart(measures, song), 23);
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 60},
                                                {240, 0, 62},
                                                {480, 0, 64},
                                                {720, 0, 65},
                                                {960, 0, 60},
                                                {1200, 0, 62},
                                                {1440, 0, 64},
                                                {1680, 0, 65},
                                                {1920, 0, 67}}));
    // Copies get new counts, in the order of the lines they copy; the time
    // signature and the start mark of the stretch are copied too.
    std::vector<std::string> copies;
    for (const std::string& l : lines(song.events)) {
        unsigned long tick = midiUtils::getTimestamp(l.c_str());
        // Selects everything in the copied stretch except text lines, whose marks are checked
        // through texts() below.
        if (tick >= 960 && tick < 1920 && eventPart(l).compare(0, 4, "ff01") != 0) {
            copies.push_back(l);
        }
    }
    // One copied time signature plus four note-ons and four note-offs.
    ASSERT_EQ(copies.size(), 9u);
    // The copied signature keeps count 00000 like the original meta lines. Its bar is 0002 because
    // it stands at tick 960.
    EXPECT_EQ(copies[0], "00000960 00000 0002 01 000000 ff580404021808");
    // Copied notes get counts 00013 to 00020, after the originals, in the order of the lines
    // copied.
    EXPECT_EQ(copies[1], "00000960 00013 0002 01 000000 903c55");
    EXPECT_EQ(copies[8], "00001919 00020 0002 04 000000 804155");
    // The start mark at 0, the end mark at 960, and a copied start mark at 960 where the copy
    // begins.
    EXPECT_EQ(texts(song), (std::vector<std::string>{kConverted, "0 Quorin:repeat1",
                                                     "960 Quorin:repeat2", "960 Quorin:repeat1"}));
}

TEST_F(MusicXmlTest, AFirstEndingIsPlayedOnceAndTheSecondFollowsTheRepeat) {
    MIDI song("score.xml");
    // The first ending (measure 2) plays only before the repeat. The copy of measure 1 at 960-1679
    // is followed by the second ending at 1680 and measure 4 at 2400.
    std::string measures =
        measure(1, barline("left", "<repeat direction=\"forward\"/>") + attributes(1, 3, 4) +
                       note('C', 4, 1) + note('D', 4, 1) + note('E', 4, 1)) +
        measure(2, barline("left", "<ending number=\"1\" type=\"start\" default-y=\"40\"/>") +
                       note('F', 4, 1) +
                       barline("right",
                               "<ending number=\"1\" type=\"stop\"/>"
                               "<repeat direction=\"backward\"/>")) +
        measure(3, barline("left", "<ending number=\"2\" type=\"start\"/>") + note('G', 4, 3) +
                       barline("right", "<ending number=\"2\" type=\"discontinue\"/>")) +
        measure(4, note('A', 4, 3));
    ASSERT_GE(importPart(measures, song), 0);
    // F at 720 is the first ending. It does not appear after 960, where the copy holds only C, D
    // and E before G at 1680.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 60},
                                                {240, 0, 62},
                                                {480, 0, 64},
                                                {720, 0, 65},
                                                {960, 0, 60},
                                                {1200, 0, 62},
                                                {1440, 0, 64},
                                                {1680, 0, 67},
                                                {2400, 0, 69}}));
    // Ending marks stand at their measure starts: ending1 at 720 and ending2 at 1680.
    EXPECT_EQ(texts(song), (std::vector<std::string>{kConverted, "0 Quorin:repeat1",
                                                     "720 Quorin:ending1", "960 Quorin:repeat2",
                                                     "960 Quorin:repeat1", "1680 Quorin:ending2"}));
}

TEST_F(MusicXmlTest, ARepeatCopiesOnlyTheCurrentPart) {
    auto repeated = [](char step, int octave) {
        // Each part repeats its own single measure of two half notes and then plays one whole
        // note.
        return measure(1, barline("left", "<repeat direction=\"forward\"/>") + attributes(1) +
                              note(step, octave, 2) + note(step, octave, 2) +
                              barline("right", "<repeat direction=\"backward\"/>")) +
               measure(2, note(step, octave, 4));
    };
    MIDI song("score.xml");
    ASSERT_GE(import(score(scorePart("P1", 1) + scorePart("P2", 2),
                           part("P1", repeated('C', 4)) + part("P2", repeated('C', 3))),
                     song),
              0);
    // Each channel gets exactly five onsets: two, two copied, one after. So neither part's repeat
    // copied the other part's notes.
    for (unsigned channel : {0u, 1u}) {
        SCOPED_TRACE(channel);
        std::vector<unsigned long> ticks;
        for (const NoteOn& e : notes(song)) {
            if (e.channel == channel) ticks.push_back(e.tick);
        }
        EXPECT_EQ(ticks, (std::vector<unsigned long>{0, 480, 960, 1440, 1920}));
    }
}

TEST_F(MusicXmlTest, DescriptiveTextsBecomeTextEvents) {
    // The header texts and the part's instrument text become tick-0 text events after the
    // converted note. Neither the work title "W" nor the words of the direction appear among them.
    std::string xml =
        "<?xml version=\"1.0\"?>\n<score-partwise>\n<work><work-title>W</work-title></work>\n"
        "<movement-title>Sonata Op. 1/2</movement-title>\n"
        "<identification><creator type=\"composer\">Anna B.</creator>"
        "<encoding><software>Writer 3</software><encoding-date>2024-01-02</encoding-date>"
        "</encoding></identification>\n<part-list><score-part id=\"P1\"><part-name>Flute"
        "</part-name><score-instrument id=\"I1\"><instrument-name>Flute</instrument-name>"
        "</score-instrument></score-part></part-list>\n" +
        part("P1", measure(1, attributes(1) +
                                  "<direction><direction-type><words>12\" single"
                                  "</words></direction-type></direction>" +
                                  note('C', 4, 1))) +
        "</score-partwise>\n";
    MIDI song("score.xml");
    ASSERT_GE(import(xml, song), 0);
    // Movement title, creator, software, encoding date and "Flute" follow in document order.
    // "Flute" appears once although both part-name and instrument-name say it.
    EXPECT_EQ(texts(song), (std::vector<std::string>{kConverted, "0 Sonata Op. 1/2", "0 Anna B.",
                                                     "0 Writer 3", "0 2024-01-02", "0 Flute"}));
    // The quote in the words is plain text and swallows nothing.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{{0, 0, 60}}));
}

TEST_F(MusicXmlTest, TracingReadsTheSameSong) {
    // Channel 1, program 5, 3/4 with a repeat whose first ending is measure 2. P2 is on channel 10
    // at divisions 2 without repeats.
    const std::string p1 =
        part("P1", measure(1, barline("left", "<repeat direction=\"forward\"/>") +
                                  attributes(1, 3, 4) + tempo("tempo=\"90\"") + note('C', 4, 1) +
                                  rest(1) + note('E', 4, 1, "", "", -1)) +
                       measure(2, barline("left", "<ending number=\"1\" type=\"start\"/>") +
                                      note('F', 4, 3, "10") +
                                      barline("right",
                                              "<ending number=\"1\" type=\"stop\"/>"
                                              "<repeat direction=\"backward\"/>")) +
                       measure(3, note('G', 4, 3)));
    const std::string p2 =
        part("P2", measure(1, attributes(2) + note('C', 3, 6)) + measure(2, note('D', 3, 6, "10")));
    const std::string xml = score(scorePart("P1", 1, 5) + scorePart("P2", 10), p1 + p2);
    MIDI quiet("score.xml");
    // The plain import is the reference for the traced one below.
    ASSERT_GT(import(xml, quiet), 0);
    // Both parts, the repeat without its first ending, and the part after it.
    EXPECT_EQ(notes(quiet), (std::vector<NoteOn>{{0, 0, 60},
                                                 {0, 9, 48},
                                                 {480, 0, 63},
                                                 {720, 0, 65},
                                                 {720, 9, 50},
                                                 {1440, 0, 60},
                                                 {1920, 0, 63},
                                                 {2160, 0, 67}}));
    MIDI traced("score.xml");
    const std::string file = writeScore(xml, "traced.xml");
    MidiReader reader(file.c_str(), &traced);
    // Level 2 must set up pTrace. The traced import must give the same lines and no box.
    reader.setLogging(2);
    ASSERT_NE(reader.pTrace, nullptr);
    EXPECT_GT(reader.importMusicXML(file.c_str()), 0);
    EXPECT_EQ(lines(traced.events), lines(quiet.events));
    EXPECT_TRUE(boxes.empty());
}

// A document cut before its root element closes loads the notes read before
// the cut and says that it ends early; without a note it is refused.
TEST_F(MusicXmlTest, AScoreCutShortKeepsItsNotesOrIsRefused) {
    // Two full measures, four quarters. Cuts are taken at chosen places of this text.
    const std::string xml = score(
        scorePart("P1"), part("P1", measure(1, attributes(1) + note('C', 4, 1) + note('D', 4, 1)) +
                                        measure(2, note('E', 4, 1) + note('F', 4, 1))));
    const std::string declaration = "<?xml version=\"1.0\"?>\n";
    const std::string restsOnly =
        score(scorePart("P1"), part("P1", measure(1, attributes(1) + rest(1) + rest(1))));
    // What a cut keeps depends on where it falls: the notes of bar 1, or all four notes when only
    // the root's closing tag is cut.
    const std::vector<NoteOn> firstBar = {{0, 0, 60}, {240, 0, 62}};
    const std::vector<NoteOn> all = {{0, 0, 60}, {240, 0, 62}, {480, 0, 64}, {720, 0, 65}};
    struct Case {
        const char* name;
        std::string content;
        bool endsEarly;
        std::vector<NoteOn> expected;  // none: refused
    } cases[] = {
        {"inside a note", xml.substr(0, xml.find("<step>E")), true, firstBar},
        {"between measures", xml.substr(0, xml.find("</measure>") + 11), true, firstBar},
        {"inside the root's end tag", xml.substr(0, xml.rfind('>')), true, all},
        {"in the header", xml.substr(0, xml.find("<part-list>") + 5), true, {}},
        {"inside the first note", xml.substr(0, xml.find("<duration>")), true, {}},
        {"13 bytes", xml.substr(0, 13), true, {}},
        {"a declaration alone", declaration, true, {}},
        {"rests only", restsOnly.substr(0, restsOnly.find("</part>")), true, {}},
        {"whole", xml, false, all},
        {"whole with a comment behind", xml + "<!-- end -->\n", false, all},
        // A whole document without notes loads as before.
        {"an empty root", declaration + "<score-partwise version=\"3.1\"/>\n", false, {}},
        {"rests only, whole", restsOnly, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        MIDI song("score.xml");
        const std::string file = writeScore(c.content);
        MidiReader reader(file.c_str(), &song);
        const int result = reader.importMusicXML(file.c_str());
        // Refused cut files return ENDS_EARLY with one box ending in -9. They are not checked for
        // song content.
        if (c.endsEarly && c.expected.empty()) {
            EXPECT_EQ(result, MusicXmlReader::ENDS_EARLY);
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 "Exception: MidiReader cannot read file. the file ends early -9"});
            continue;
        }
        ASSERT_GE(result, 0);
        EXPECT_TRUE(boxes.empty());
        // Every accepted case also has exactly one tempo line, checked below, whether cut or
        // whole.
        EXPECT_EQ(reader.endsEarly, c.endsEarly);
        EXPECT_EQ(notes(song), c.expected);
        EXPECT_EQ(linesWith(song, "ff51").size(), 1u);
    }
}

// Each case writes bad.xml (or a directory, or nothing) and expects one code and one box whose
// text ends in that code.
TEST_F(MusicXmlTest, BadFilesAreRefusedWithTheirBox) {
    const std::string good = measure(1, attributes(1) + note('C', 4, 1));
    struct Case {
        const char* name;
        std::string content;  // written to the file unless the name says otherwise
        int code;
        const char* remark;
    } cases[] = {
        {"missing file", "", -1, "cannot open XML file"},
        {"a directory", "", -1, "cannot open XML file"},
        {"empty file", "", -2, "XML file is empty"},
        {"no declaration", "<score-partwise>\n</score-partwise>\n", -3,
         "XML file is not well formed"},
        {"declaration on the second line", "\n<?xml version=\"1.0\"?>\n", -3,
         "XML file is not well formed"},
        {"not a byte text", std::string("<?xml version=\"1.0\"?>\n<a>") + '\0' + "</a>\n", -4,
         "Cannot parse the XML file"},
        {"divisions 0",
         score(scorePart("P1"), part("P1", measure(1, attributes(0) + note('C', 4, 1)))), -5,
         "Invalid divisions value"},
        {"negative divisions",
         score(scorePart("P1"), part("P1", measure(1, attributes(-4) + note('C', 4, 1)))), -5,
         "Invalid divisions value"},
        {"tempo 0", score(scorePart("P1"), part("P1", good + measure(2, tempo("tempo=\"0\"")))), -6,
         "Invalid tempo"},
        {"tempo not a number",
         score(scorePart("P1"), part("P1", good + measure(2, tempo("tempo=\"fast\"")))), -6,
         "Invalid tempo"},
        {"denominator 0",
         score(scorePart("P1"), part("P1", measure(1, attributes(1, 4, 0) + note('C', 4, 1)))), -7,
         "Invalid time signature"},
        {"denominator 3",
         score(scorePart("P1"), part("P1", measure(1, attributes(1, 4, 3) + note('C', 4, 1)))), -7,
         "Invalid time signature"},
        {"numerator 0",
         score(scorePart("P1"), part("P1", measure(1, attributes(1, 0, 4) + note('C', 4, 1)))), -7,
         "Invalid time signature"},
        {"numerator 256",
         score(scorePart("P1"), part("P1", measure(1, attributes(1, 256, 4) + note('C', 4, 1)))),
         -7, "Invalid time signature"},
        {"ticks beyond eight digits",
         score(scorePart("P1"),
               part("P1", measure(1, attributes(1) + note('C', 4, 420000) + note('D', 4, 1)))),
         -8, "The score is too long"},
        // Well-formed XML that is no score.
        {"an SVG picture", kSvg, -10, "XML file is not a MusicXML score"},
        {"a web page", kXhtml, -10, "XML file is not a MusicXML score"},
        {"a CapXML score", kCapXml, -10, "XML file is not a MusicXML score"},
        {"a score root after a comment", "<?xml version=\"1.0\"?>\n<!-- x -->\n<opus/>\n", -10,
         "XML file is not a MusicXML score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        captions.clear();
        std::string file = path("bad.xml");
        // Removes what an earlier case left, file or directory, so each case starts without
        // bad.xml.
        testutil::removeTree(file);
        if (std::string(c.name) == "a directory") {
            std::filesystem::create_directory(file);
        } else if (std::string(c.name) != "missing file") {
            testutil::writeFile(file, c.content);
        }
        MIDI song("bad.xml");
        MidiReader reader(file.c_str(), &song);
        EXPECT_EQ(reader.importMusicXML(file.c_str()), c.code);
        EXPECT_EQ(boxes,
                  std::vector<std::string>{"Exception: MidiReader cannot read file. " +
                                           std::string(c.remark) + " " + std::to_string(c.code)});
        // Every refusal shows exactly one box, captioned "Message".
        EXPECT_EQ(captions, std::vector<std::string>{"Message"});
    }
    testutil::removeTree(path("bad.xml"));
}

TEST_F(MusicXmlTest, ASongWithoutAListIsAGeneralProblemNotACrash) {
    const std::string file = writeScore(score(scorePart("P1"), part("P1", rest(4))));
    MIDI song("score.xml");
    // With no list to write to, the import fails with the catch-all code -888 and its box, instead
    // of stopping the program.
    song.setList(nullptr);
    MidiReader reader(file.c_str(), &song);
    EXPECT_EQ(reader.importMusicXML(file.c_str()), -888);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Exception: MidiReader cannot read file. General problem -888"});
}

TEST_F(MusicXmlTest, AScoreReachingTheLastTickIsAccepted) {
    // 416666 quarters and 159 ticks: the last note-off lies on tick 99999999.
    std::string measures = measure(1, attributes(240) + note('C', 4, 99999840) + note('D', 4, 160));
    MIDI song("score.xml");
    ASSERT_GE(importPart(measures, song), 0);
    std::vector<std::string> offs = linesWith(song, "803e");
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].substr(0, 8), "99999999");
}

// Calls makeLoop directly on notes kept by keepEvent, copying the stretch from tick 0 to 960
// behind the list.
TEST_F(MusicXmlTest, TheReadersLoopCopiesAStretchOfTheWholeList) {
    struct Case {
        const char* name;
        const char* endingStart;  // registered first ending, or null
        const char* endingStop;
        size_t copies;
        unsigned long next;
    } cases[] = {
        {"no ending", nullptr, nullptr, 8, 1920},
        {"first ending from 720 to 960", "720", "960", 6, 1680},
        {"first ending without its stop", "720", nullptr, 6, 1680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI song("loop.xml");
        MidiReader reader("loop.xml", &song);
        // keepEvent(tick, note, channel, velocity, length) adds an on/off pair. Five notes make
        // the ten lines counted below.
        for (unsigned long tick : {0UL, 240UL, 480UL, 720UL})
            reader.keepEvent(tick, 60, 0, 85, 240);
        reader.keepEvent(960, 62, 0, 85, 240);
        // Ending ticks are stored as text properties under key "1". Without an endingstop, the
        // copy still stops at 720, as the third case shows.
        if (c.endingStart != nullptr) reader.pProp->add("endingstart", "1", c.endingStart);
        if (c.endingStop != nullptr) reader.pProp->add("endingstop", "1", c.endingStop);
        reader.timestamp = 960;
        // makeLoop returns the tick at which the import continues after the copy.
        EXPECT_EQ(reader.makeLoop(0, 960, song.events), c.next);
        std::vector<std::string> all = lines(song.events);
        ASSERT_EQ(all.size(), 10 + c.copies);
        // Copies follow the list with new ticks and counts; the rest stays.
        EXPECT_EQ(all[10], "00000960 00010 0001 01 000000 903c55");
        EXPECT_EQ(all[11], "00001199 00011 0001 01 000000 803c55");
        // The reader's event counter follows the lines added by the copy.
        EXPECT_EQ(reader.evCount, 10 + c.copies);
        EXPECT_EQ(midiUtils::getTimestamp(all.back().c_str()), c.copies == 8 ? 1919u : 1679u);
    }
    MIDI song("loop.xml");
    MidiReader reader("loop.xml", &song);
    reader.timestamp = 77;
    // With no list, the current timestamp comes back unchanged.
    EXPECT_EQ(reader.makeLoop(0, 960, nullptr), 77u);
    // An empty list still returns 960 + 960, not the timestamp 77.
    EXPECT_EQ(reader.makeLoop(0, 960, song.events), 1920u);
    // An empty stretch (start equals end) returns the timestamp unchanged.
    EXPECT_EQ(reader.makeLoop(960, 960, song.events), 77u);
}

TEST_F(MusicXmlTest, NoteNumbersAndLengthsOfTheReader) {
    MIDI song("x.xml");
    MidiReader reader("x.xml", &song);
    // The result is first + 12 × octave: 12 + 48 = 60 and 19 + 108 = 127.
    EXPECT_EQ(reader.getNoteNumber(12, 4), 60u);
    EXPECT_EQ(reader.getNoteNumber(23, 0), 23u);
    EXPECT_EQ(reader.getNoteNumber(19, 9), 127u);
    // For octaves -1 and 10 the first value comes back unchanged.
    EXPECT_EQ(reader.getNoteNumber(14, -1), 14u);
    EXPECT_EQ(reader.getNoteNumber(14, 10), 14u);
    reader.resolutionUnits = 3;
    reader.duration = 2;
    // 2 units at 3 units per quarter are 2 × 240 / 3 = 160 ticks.
    EXPECT_EQ(reader.getXMLDuration(), 160u);
    reader.duration = 0x7fffffff;
    reader.resolutionUnits = 1;
    // 0x7fffffff × 240 does not fit in 32 bits, so the result stops at 0xffffffff.
    EXPECT_EQ(reader.getXMLDuration(), 0xffffffffu);
    reader.resolutionUnits = 0;
    // Zero units per quarter give length 0 rather than a division by zero.
    EXPECT_EQ(reader.getXMLDuration(), 0u);
}

// The MUSICXML row as the window sends it.
TEST_F(MusicXmlTest, MalformedScoresLoadWhatCanBePlacedOrFailWithTheirBox) {
    // A time signature without divisions.
    const std::string noDivisions =
        "<attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
    struct Case {
        const char* name;
        std::string measures;
        int code;  // 0 for a load that succeeds
        std::vector<NoteOn> expected;
    } cases[] = {
        // Without divisions a quarter is 4 units.
        {"no divisions",
         measure(1, noDivisions + note('C', 4, 4) + note('D', 4, 2)),
         0,
         {{0, 0, 60}, {240, 0, 62}}},
        {"a huge backup",
         measure(1, attributes(1) + note('C', 4, 1) + backup(2147483647) + note('D', 4, 1)),
         0,
         {{0, 0, 60}, {0, 0, 62}}},
        {"a backup with no duration",
         measure(1, attributes(1) + note('C', 4, 1) + "<backup/>" + note('D', 4, 1)),
         0,
         {{0, 0, 60}, {240, 0, 62}}},
        {"a chord whose first note is a rest",
         measure(1, attributes(1) + rest(1) + note('E', 4, 1, "", kChord)),
         0,
         {{0, 0, 64}}},
        {"a tie to a note of another pitch",
         measure(1, attributes(1) + note('C', 4, 1, "", kTieStart) + note('D', 4, 1, "", kTieStop)),
         0,
         {{0, 0, 60}, {240, 0, 62}}},
        {"a huge forward",
         measure(1, attributes(1) + note('C', 4, 1) + forward(2147483647) + note('D', 4, 1)),
         MusicXmlReader::TOO_LONG,
         {}},
        {"a huge chord note",
         measure(1, attributes(1) + note('C', 4, 1) + note('E', 4, 2147483647, "", kChord)),
         MusicXmlReader::TOO_LONG,
         {}},
        {"a huge tied note",
         measure(1, attributes(1) + note('C', 4, 1, "", kTieStart) +
                        note('C', 4, 2147483647, "", kTieStop)),
         MusicXmlReader::TOO_LONG,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        MIDI song("score.xml");
        const int result = importPart(c.measures, song);
        if (c.code == 0) {
            EXPECT_GT(result, 0);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(notes(song), c.expected);
        } else {
            EXPECT_EQ(result, c.code);
            EXPECT_EQ(boxes.size(), 1u);
        }
        // Whether the import succeeded or failed, every line keeps its layout. It is at least 32
        // characters long, with spaces at columns 8, 14, 19, 22 and 29 between the fields.
        for (const std::string& l : lines(song.events)) {
            ASSERT_GE(l.size(), 32u) << l;
            for (size_t col : {8, 14, 19, 22, 29}) EXPECT_EQ(l[col], ' ') << l;
        }
    }
}

TEST_F(MusicXmlTest, AnImportThroughTheServerReplacesTheSongOnlyWhenItSucceeds) {
    // ServerRun sends command rows to a server and returns its response rows. pMidi is the song
    // the server holds.
    smftest::ServerRun srv;
    const std::string missing = path("none.xml");
    // A missing file gives one error row, and no song is loaded.
    EXPECT_EQ(srv.run("MUSICXML=" + missing),
              std::vector<std::string>{"ERROR=Could not import the MusicXML file=" + missing});
    EXPECT_EQ(srv.server.pMidi, nullptr);

    const std::string good = writeScore(
        score(scorePart("P1", 3),
              part("P1", measure(1, attributes(1) + note('C', 4, 4)) + measure(2, rest(4)))),
        "good.xml");
    // A successful import answers with the file and the used-channel flags; channel 3 is the third
    // digit.
    EXPECT_EQ(
        srv.run("MUSICXML=" + good),
        (std::vector<std::string>{"OK=MusicXml=" + good, "OK=ChannelsUsed=0010000000000000"}));
    MIDI* current = srv.server.pMidi;
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->inp_fn, good);
    EXPECT_EQ(notes(*current), (std::vector<NoteOn>{{0, 2, 60}}));

    // A root without declaration gives -3, and the server keeps the earlier song object.
    const std::string bad = writeScore("<score-partwise/>\n", "bad.xml");
    boxes.clear();
    EXPECT_EQ(srv.run("MUSICXML=" + bad),
              std::vector<std::string>{"ERROR=Could not import the MusicXML file=" + bad});
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Exception: MidiReader cannot read file. XML file is not well formed -3"});
    EXPECT_EQ(srv.server.pMidi, current);

    // The kept song still has its two bars. A MUSICXML row without "=" gets no response at all.
    EXPECT_EQ(srv.run("NOBARS"), std::vector<std::string>{"OK=Nobars=2"});
    EXPECT_TRUE(srv.run("MUSICXML").empty());

    // Cut short: refused without a note, loaded with a word with one.
    const std::string whole = testutil::readFile(good);
    // Cut before the first part: no note, so the row fails and the song stays.
    const std::string header = writeScore(whole.substr(0, whole.find("<part ")), "header.xml");
    boxes.clear();
    EXPECT_EQ(srv.run("MUSICXML=" + header),
              std::vector<std::string>{"ERROR=Could not import the MusicXML file=" + header});
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(srv.server.pMidi, current);
    EXPECT_EQ(srv.run("NOBARS"), std::vector<std::string>{"OK=Nobars=2"});

    // Cut after bar 1: one note, so the song is replaced and a third row warns that the file ends
    // early.
    const std::string cut = writeScore(whole.substr(0, whole.find("</measure>") + 11), "cut.xml");
    EXPECT_EQ(srv.run("MUSICXML=" + cut),
              (std::vector<std::string>{"OK=MusicXml=" + cut, "OK=ChannelsUsed=0010000000000000",
                                        "OK=Warning=the file ends early: " + cut}));
    ASSERT_NE(srv.server.pMidi, current);
    EXPECT_EQ(srv.server.pMidi->inp_fn, cut);
    EXPECT_EQ(notes(*srv.server.pMidi), (std::vector<NoteOn>{{0, 2, 60}}));
}

// An XML document that is no score is refused and the loaded song stays,
// whether it is the program's own CapXML export, a picture or a web page.
TEST_F(MusicXmlTest, AnXmlDocumentThatIsNoScoreKeepsTheLoadedSong) {
    smftest::ServerRun srv;
    // Two bars: C and E halves, then G.
    const std::string good =
        writeScore(score(scorePart("P1", 3),
                         part("P1", measure(1, attributes(1) + note('C', 4, 2) + note('E', 4, 2)) +
                                        measure(2, note('G', 4, 4)))),
                   "good.xml");
    ASSERT_EQ(srv.run("MUSICXML=" + good).front(), "OK=MusicXml=" + good);
    MIDI* current = srv.server.pMidi;
    ASSERT_NE(current, nullptr);
    const std::string capXml = path("own.capx");
    // WriteMusicXML writes a file whose root is score with a namespace, as in kCapXml. Reading it
    // back must be refused like the other non-scores.
    ASSERT_EQ(srv.run("WriteMusicXML=" + capXml).front(), "POK=Written=" + capXml);
    ASSERT_NE(testutil::readFile(capXml).find("<score xmlns="), std::string::npos);

    const std::vector<std::string> before = srv.run("NOBARS");
    ASSERT_EQ(before, std::vector<std::string>{"OK=Nobars=2"});
    // A dump of the loaded song taken before the refused imports. Each refusal must leave the dump
    // byte for byte the same.
    srv.run("DUMP=" + path("dump.txt"));
    const std::string dumpBefore = testutil::readFile(path("dump.txt"));
    ASSERT_FALSE(dumpBefore.empty());

    const std::vector<std::string> files = {capXml, writeScore(kSvg, "picture.svg"),
                                            writeScore(kXhtml, "page.xhtml")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        boxes.clear();
        EXPECT_EQ(srv.run("MUSICXML=" + file),
                  std::vector<std::string>{"ERROR=Could not import the MusicXML file=" + file});
        EXPECT_EQ(boxes, std::vector<std::string>{"Exception: MidiReader cannot read file. XML "
                                                  "file is not a MusicXML score -10"});
        // Same song object and same bar count after each refusal.
        EXPECT_EQ(srv.server.pMidi, current);
        EXPECT_EQ(srv.run("NOBARS"), before);
        // The dump file is removed first, so the comparison reads only the dump just written.
        testutil::removeTree(path("dump.txt"));
        srv.run("DUMP=" + path("dump.txt"));
        EXPECT_EQ(testutil::readFile(path("dump.txt")), dumpBefore);
    }
}

// A timewise score is a score: it is taken, measure by measure.
TEST_F(MusicXmlTest, ATimewiseScoreIsTaken) {
    // Measures enclose parts here, the reverse of partwise. P1 has program 20 on channel 1, and P2
    // is on channel 2 without a program.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<score-timewise version=\"3.1\">\n<part-list>\n" +
        scorePart("P1", 1, 20) + scorePart("P2", 2) + "</part-list>\n" +
        "<measure number=\"1\">\n<part id=\"P1\">" + attributes(1) + note('C', 4, 2) +
        note('D', 4, 2) + "</part>\n<part id=\"P2\">" + attributes(1) + note('C', 3, 4) +
        "</part>\n</measure>\n<measure number=\"2\">\n<part id=\"P1\">" + note('E', 4, 4) +
        "</part>\n<part id=\"P2\">" + note('G', 3, 4) + "</part>\n</measure>\n</score-timewise>\n";
    MIDI song("score.xml");
    ASSERT_GT(import(xml, song), 0);
    EXPECT_TRUE(boxes.empty());
    // Onsets are the same as a partwise score would give: P1 at 0, 480 and 960, and P2 at 0 and
    // 960 on index 1.
    EXPECT_EQ(notes(song), (std::vector<NoteOn>{
                               {0, 0, 60}, {0, 1, 48}, {480, 0, 62}, {960, 0, 64}, {960, 1, 55}}));
    // The part's program is set once, not in every measure.
    EXPECT_EQ(linesWith(song, "c0").size(), 1u);
}

}  // namespace
