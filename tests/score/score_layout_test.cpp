// The score layout: staves on the page, and where the notes, rests and bar
// lines of small songs go, read from the laid-out items and from what a
// recording canvas receives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "score/MusSystem.h"
#include "score/ScoreLayout.h"
#include "score/ScoreTitle.h"
#include "score/graphMusic.h"
#include "tests/score/recording_canvas.h"
#include "tests/score/song_builder.h"

namespace {

using scoretest::RecordingCanvas;
using scoretest::Shape;
using scoretest::Song;

// Draws a list on a page of the given pixel size with a recording canvas.
class LayoutTest : public ::testing::Test {
protected:
    // Builds a new renderer on each call, so no items or systems from an earlier draw carry over.
    // The canvas is cleared first, so shape queries see only this draw. The default page is 590 by
    // 488 at factor 1, which the tests below expect to hold eight staves.
    void draw(int division, wxSize page = wxSize(590, 488), int factor = 1,
              const char* title = nullptr) {
        canvas.shapes.clear();
        pgm = std::make_unique<GraphMusic>(&canvas, page, factor);
        pgm->draw(title, &list, division);
    }
    // Keeps the laid-out items of one kind in the order the renderer gave them, so tests can index
    // notes, rests or bar lines by position.
    std::vector<ScoreItem> items(ScoreItem::Kind kind) const {
        std::vector<ScoreItem> r;
        for (const ScoreItem& it : pgm->getItems())
            if (it.kind == kind) r.push_back(it);
        return r;
    }
    // Top y of each staff in order, for as many staves as getNoSystems reports.
    std::vector<int> staffTops() const {
        std::vector<int> tops;
        for (int n = 0; n < pgm->getNoSystems(); ++n) tops.push_back(pgm->systems[n]->yp);
        return tops;
    }

    // Holds the song's text event lines; the Song below writes into it through its address, and
    // tests clear it with clear_and_free before reuse.
    DL_LIST list;
    Song song{&list};
    // Records every shape the renderer draws; rectangles keep width and height in x2 and y2, as
    // the rest tests read them.
    RecordingCanvas canvas;
    std::unique_ptr<GraphMusic> pgm;
};

TEST_F(LayoutTest, AnEmptyListDrawsEmptyStaves) {
    draw(240);
    // Tops step by 62 units, the staff height, from 25: 25, 87, …, 459. The next top would be 521,
    // past the 488-unit page.
    EXPECT_EQ(staffTops(), (std::vector<int>{25, 87, 149, 211, 273, 335, 397, 459}));
    // The staff runs to 30 units short of the page width: 590 − 30 = 560.
    EXPECT_EQ(pgm->systems[0]->xl, 590 - 30);
    EXPECT_TRUE(pgm->getItems().empty());
    // Eight staves of five lines each, with no ledger lines because no notes are laid out.
    EXPECT_EQ(canvas.lines(true).size(), 8u * 5u);
    EXPECT_TRUE(canvas.of(Shape::ELLIPSE).empty());
}

// A division of zero or less still draws all eight staves, but lays out none of the three notes.
TEST_F(LayoutTest, DivisionZeroOrNegativeDrawsEmptyStaves) {
    song.note(0, 240, 60).note(240, 240, 62).note(480, 240, 64);
    for (int division : {0, -240}) {
        draw(division);
        EXPECT_EQ(pgm->getNoSystems(), 8) << division;
        EXPECT_TRUE(pgm->getItems().empty()) << division;
        EXPECT_TRUE(canvas.of(Shape::ELLIPSE).empty()) << division;
    }
}

// Eight quarter notes of a C major scale on one channel, so nothing but note heads advances x.
TEST_F(LayoutTest, AScaleAdvancesFifteenUnitsPerNote) {
    const unsigned scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (unsigned i = 0; i < 8; ++i) song.note(i * 240, 240, scale[i]);
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 8u);
    // Bar 1 starts with the extra space and a bar line: 10 + 15 + 10 + 2 + 5.
    EXPECT_EQ(notes[0].xp, 42);
    for (size_t i = 1; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].xp, notes[i - 1].xp + 15);
        EXPECT_EQ(notes[i].value, 4u);
        EXPECT_EQ(notes[i].number, scale[i]);
        EXPECT_EQ(notes[i].staff, 0);
    }
    EXPECT_TRUE(items(ScoreItem::REST).empty());
    // The heads drawn: one per note at the laid-out x, C4 with its ledger line.
    auto heads = canvas.of(Shape::ELLIPSE);
    ASSERT_EQ(heads.size(), 8u);
    EXPECT_EQ(heads[0].x1, 42);
    // A head's top is the staff top plus four units per position of getYOffset, less 8. C4 (60)
    // has offset 11: 25 + 44 − 8 = 61. C5 (72) has offset 4: 25 + 16 − 8 = 33.
    EXPECT_EQ(heads[0].y1, 4 * 11 + 25 - 8);
    EXPECT_EQ(heads[7].y1, 4 * 4 + 25 - 8);
}

// Three note-ons at tick 0 and their note-offs at 480 make 480 ticks at division 240, which is two
// quarters and so a half note, value 2.
TEST_F(LayoutTest, AChordIsDrawnAtOneX) {
    song.on(0, 60).on(0, 64).on(0, 67).off(480, 60).off(480, 64).off(480, 67);
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].xp, notes[1].xp);
    EXPECT_EQ(notes[1].xp, notes[2].xp);
    EXPECT_EQ(notes[0].value, 2u);
    auto heads = canvas.of(Shape::ELLIPSE);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].x1, heads[2].x1);
    EXPECT_NE(heads[0].y1, heads[2].y1);
}

// C4 and C#4 share one staff place (offset 11), as do F#4 and F4 (offset 8), so only the head
// heights are compared.
TEST_F(LayoutTest, NotesWithAccidentalsShareTheNaturalsPlace) {
    song.note(0, 240, 60).note(240, 240, 61).note(480, 240, 66).note(720, 240, 65);
    draw(240);
    auto heads = canvas.of(Shape::ELLIPSE);
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0].y1, heads[1].y1);
    EXPECT_EQ(heads[2].y1, heads[3].y1);
    // Each of 60 and 61 has one ledger line below the staff, which adds two to the 40 staff lines.
    EXPECT_EQ(canvas.lines(true).size(), 8u * 5u + 2u);  // C4 and C#4 ledger lines
}

// One rest scenario: the raw event lines to load, and the rest values expected in layout order.
struct RestCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<unsigned> rests;
};

TEST_F(LayoutTest, RestsComeFromGapsOfWholeQuartersAndShowTheirNoteValue) {
    using scoretest::noteLine;
    // A meta line at tick 0 built by makeEvent with a fixed payload. The cases below use it to put
    // a non-note line at the start of the song.
    const std::string tempo0 = midiUtils::makeEvent(0, 1, 1, 1, 0, 0xff) + "510307a120";
    // A gap is counted in whole quarters, rounded down, and gives one rest. One quarter gives a
    // quarter rest (4), two or three quarters a half rest (2), and four or more a whole rest (1).
    // For example, 360 ticks is 1 quarter and gives 4, 720 is 3 and gives 2, and 2160 is 9 and
    // gives 1. A gap of 200 ticks is under a quarter and gives no rest.
    const RestCase cases[] = {
        {"two quarters after a note end",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(480, 1, 0x80, 60, 0),
          noteLine(960, 1, 0x90, 62, 90), noteLine(1200, 1, 0x80, 62, 0)},
         {2}},
        {"a gap of 200 ticks",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(40, 1, 0x80, 60, 0),
          noteLine(240, 1, 0x90, 62, 90)},
         {}},
        {"first note at 480, first line", {noteLine(480, 1, 0x90, 60, 90)}, {2}},
        {"first note at 480 after a line at tick 0", {tempo0, noteLine(480, 1, 0x90, 60, 90)}, {2}},
        {"first note at 0", {noteLine(0, 1, 0x90, 60, 90)}, {}},
        {"a note-off at the next note's tick",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(240, 1, 0x80, 60, 0),
          noteLine(240, 1, 0x90, 62, 90)},
         {}},
        {"a time before the previous one",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(960, 1, 0x80, 60, 0),
          noteLine(480, 1, 0x90, 62, 90)},
         {}},
        {"one quarter",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(240, 1, 0x80, 60, 0),
          noteLine(480, 1, 0x90, 62, 90)},
         {4}},
        {"a quarter and a half",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(240, 1, 0x80, 60, 0),
          noteLine(600, 1, 0x90, 62, 90)},
         {4}},
        {"three quarters",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(240, 1, 0x80, 60, 0),
          noteLine(960, 1, 0x90, 62, 90)},
         {2}},
        {"four quarters", {noteLine(240, 1, 0x80, 60, 0), noteLine(1200, 1, 0x90, 60, 90)}, {1}},
        {"nine quarters", {noteLine(240, 1, 0x80, 60, 0), noteLine(2400, 1, 0x90, 60, 90)}, {1}},
        {"a note end of another channel, a controller and a tempo line in the gap",
         {noteLine(0, 1, 0x90, 60, 90), noteLine(240, 1, 0x80, 60, 0),
          noteLine(400, 1, 0x81, 48, 0), midiUtils::makeEvent(450, 1, 1, 1, 0, 0xb0) + "0740",
          midiUtils::makeEvent(470, 1, 1, 1, 0, 0xff) + "510307a120",
          noteLine(720, 1, 0x90, 62, 90)},
         {2}},
        {"a previous time of 0", {noteLine(0, 1, 0x80, 60, 0), noteLine(960, 1, 0x90, 60, 90)}, {}},
    };
    // Each case starts from an empty list filled with its own raw lines, so earlier cases leave
    // nothing behind.
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear_and_free();
        for (const std::string& l : c.lines) list.append(l.c_str());
        draw(240);
        std::vector<unsigned> kinds;
        for (const ScoreItem& r : items(ScoreItem::REST)) kinds.push_back(r.value);
        EXPECT_EQ(kinds, c.rests);
        // Every rest is drawn as one rectangle and nothing else is, so the rectangle count must
        // equal the rest count.
        EXPECT_EQ(canvas.of(Shape::RECT).size(), c.rests.size());
    }
}

// The first rest of a channel is measured from tick 0 of the song, in whole quarters of the given
// division. At division 240, tick 479 is 1 quarter and gives a quarter rest, and 480 is 2 and
// gives a half rest. At division 1, tick 3 is 3 quarters and gives a half rest.
TEST_F(LayoutTest, AChannelsFirstRestRunsFromTheSongsStart) {
    struct FirstCase {
        int division;
        unsigned long tick;
        bool tempoAtZero;
        std::vector<unsigned> rests;
    };
    const FirstCase cases[] = {
        {240, 0, false, {}},    {1, 0, false, {}},     {240, 479, false, {4}},
        {240, 480, false, {2}}, {240, 960, true, {1}}, {1, 3, false, {2}},
    };
    for (const FirstCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.division << " " << c.tick);
        list.clear_and_free();
        if (c.tempoAtZero) song.tempo(0);
        // Two one-tick notes at the same tick on channels 4 and 5, so each channel has the same
        // silent start.
        song.note(c.tick, 1, 60, 4).note(c.tick, 1, 64, 5);
        draw(c.division);
        ASSERT_EQ(items(ScoreItem::NOTE).size(), 2u);
        std::vector<unsigned> kinds;
        for (const ScoreItem& r : items(ScoreItem::REST))
            if (r.channel == 4) kinds.push_back(r.value);
        EXPECT_EQ(kinds, c.rests);
        // Channel 5 must get the same rests as channel 4, so the total is twice channel 4's count.
        EXPECT_EQ(items(ScoreItem::REST).size(), 2 * c.rests.size()) << "both channels alike";
    }
}

TEST_F(LayoutTest, RestShapesFollowTheirNoteValue) {
    // Gaps of one, two and four quarters: a quarter rest (the narrow upright
    // block), a half rest on the middle line and a whole rest below the
    // second line.
    song.note(0, 240, 72).note(480, 240, 72).note(1200, 240, 72).note(2400, 240, 72);
    draw(240);
    auto rests = items(ScoreItem::REST);
    ASSERT_EQ(rests.size(), 3u);
    auto rects = canvas.of(Shape::RECT);
    ASSERT_EQ(rects.size(), 3u);
    struct Shape3 {
        unsigned kind;
        int y, w, h;
    };
    // Expected value, top y, width and height of each rest rectangle on the staff whose top is 25.
    const Shape3 want[] = {{4, 25 + 10, 5, 15}, {2, 25 + 12, 10, 3}, {1, 25 + 8, 10, 3}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rests[i].value, want[i].kind);
        EXPECT_EQ(rects[i].x1, rests[i].xp);
        EXPECT_EQ(rects[i].y1, want[i].y);
        EXPECT_EQ(rects[i].x2, want[i].w);
        EXPECT_EQ(rects[i].y2, want[i].h);
        EXPECT_TRUE(rects[i].filled);
    }
    // The quarter rest advances 10 units, the others 20.
    auto notes = items(ScoreItem::NOTE);
    // The rest advances are 10 and 20 units, although MusPause::getWidth gives 5 and 10 for these
    // values.
    EXPECT_EQ(notes[1].xp, rests[0].xp + 10);
    EXPECT_EQ(notes[2].xp, rests[1].xp + 20);
}

// The melody is on channel 0, a quarter note every half note, so a quarter rest follows each of
// its first three notes.
TEST_F(LayoutTest, AChannelsRestsComeFromItsOwnNotes) {
    // "C5 rest E5 rest | G5 rest E5 rest" alone and with a bass that plays
    // through the melody's gaps.
    auto melody = [](Song& s) {
        const unsigned notes[] = {72, 76, 79, 76};
        // The last argument is the bar number: notes 0 and 1 go in bar 1, notes 2 and 3 in bar 2.
        for (unsigned i = 0; i < 4; ++i) s.note(i * 480, 240, notes[i], 0, 1 + i / 2);
    };
    struct BassCase {
        const char* name;
        std::function<void(Song&)> bass;
    };
    const BassCase cases[] = {
        {"no bass", [](Song&) {}},
        {"quarters",
         [](Song& s) {
             for (unsigned i = 0; i < 8; ++i) s.note(i * 240, 240, 48, 1, 1 + i / 4);
         }},
        {"eighths",
         [](Song& s) {
             for (unsigned i = 0; i < 16; ++i) s.note(i * 120, 120, 43, 2, 1 + i / 8);
         }},
        {"a whole note and a held one",
         [](Song& s) { s.note(0, 960, 36, 3, 1).note(960, 2000, 31, 3, 2); }},
    };
    // Holds channel 0's items from the first case, which has no bass. Every later case must match
    // them item for item in kind and x.
    std::vector<ScoreItem> alone;
    for (const BassCase& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear_and_free();
        melody(song);
        c.bass(song);
        // The bass lines are appended after the melody's, so the list is sorted before drawing.
        song.sort();
        draw(240);
        std::vector<ScoreItem> mine;
        for (const ScoreItem& it : pgm->getItems())
            if (it.channel == 0) mine.push_back(it);
        std::vector<unsigned> kinds;
        for (const ScoreItem& it : mine)
            if (it.kind == ScoreItem::REST) kinds.push_back(it.value);
        EXPECT_EQ(kinds, (std::vector<unsigned>{4, 4, 4}));
        // The first case only records its items; comparison starts with the second.
        if (alone.empty()) {
            alone = mine;
            continue;
        }
        ASSERT_EQ(mine.size(), alone.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_EQ(mine[i].kind, alone[i].kind) << i;
            EXPECT_EQ(mine[i].xp, alone[i].xp) << i;
        }
    }
}

TEST_F(LayoutTest, ANoteThatStartsWhereTheLastOneEndsMovesOn) {
    // Legato, as most files write it: each note-off at the next note-on's
    // tick, here once as note-offs, once as velocity-0 note-ons and once
    // with another channel's line at that tick.
    song.on(0, 60).off(240, 60).on(240, 62).end0(480, 62).on(480, 64).off(720, 64);
    // Channel 3's line at 720 falls exactly where channel 0's 64 ends and 65 starts.
    song.on(600, 67, 3).off(720, 67, 3).on(720, 65).off(960, 65);
    song.sort();
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 5u);
    // With no gap, each of channel 0's four notes is 15 units after the one before, with no rest
    // between.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(notes[i].xp, notes[i - 1].xp + 15) << i;
    EXPECT_EQ(notes[4].channel, 3u);
    // Channel 0 has no gap; channel 3 is silent for two quarters before its note.
    auto rests = items(ScoreItem::REST);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].channel, 3u);
    // Channel 3's first note at tick 600 is 2 whole quarters from the start, which gives a half
    // rest.
    EXPECT_EQ(rests[0].value, 2u);
}

TEST_F(LayoutTest, ThreeFourBarsGetBarLinesAtEachNewBar) {
    // Six quarters of 236 ticks in bars 1, 1, 1, 2, 2, 2: bar lines only where the bar number
    // changes.
    for (unsigned i = 0; i < 6; ++i) song.note(i * 240, 236, 67, 0, 1 + i / 3);
    draw(240);
    auto bars = items(ScoreItem::BAR);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(bars.size(), 2u);
    ASSERT_EQ(notes.size(), 6u);
    // The first bar line is at start 10, plus 15, plus 10 extra; its note follows 7 units later,
    // at 42.
    EXPECT_EQ(bars[0].xp, 10 + 15 + 10);
    // Bar 1 held three notes: 10 extra units before the second bar line.
    EXPECT_EQ(bars[1].xp, notes[2].xp + 15 + 10);
    // A note after a bar line sits 7 units to its right, the 2 + 5 of the first bar.
    EXPECT_EQ(notes[3].xp, bars[1].xp + 7);
    // Drawn as lines over the staff's height at the laid-out x.
    int drawn = 0;
    for (const Shape& s : canvas.lines(false)) {
        // Counts only the vertical line at the second bar's x that runs from the staff top, 25, to
        // 25 + 31.
        if (s.x1 == bars[1].xp && s.y1 == 25 && s.y2 == 25 + 31) ++drawn;
    }
    EXPECT_EQ(drawn, 1);
}

// Bar number 0 on every note produces no bar line at all.
TEST_F(LayoutTest, BarColumnsOfZeroDrawNoBarLine) {
    for (unsigned i = 0; i < 4; ++i) song.note(i * 240, 236, 67, 0, 0);
    draw(240);
    EXPECT_TRUE(items(ScoreItem::BAR).empty());
    EXPECT_EQ(items(ScoreItem::NOTE).size(), 4u);
}

TEST_F(LayoutTest, HugeBarNumbersAndNotesOffTheStaffDrawWithoutHarm) {
    // Pitches 0 and 127 lie far off the staff, and every note has bar 9999. Only one bar line
    // results, at the first note.
    song.note(0, 240, 0, 0, 9999).note(240, 240, 127, 0, 9999).note(480, 240, 40, 0, 9999);
    // A note at tick 99999000 leaves a gap of hundreds of thousands of quarters, which still gives
    // a single whole rest.
    song.note(99999000, 240, 110, 0, 9999);
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(items(ScoreItem::BAR).size(), 1u);
    auto rests = items(ScoreItem::REST);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].value, 1u);  // a whole rest for the long gap
    EXPECT_EQ(canvas.of(Shape::ELLIPSE).size(), 4u);
}

// For each malformed song, every laid-out note must have exactly one head, at its item's x and at
// the y from its own pitch on its own staff.
TEST_F(LayoutTest, BadSongsDrawEveryNoteAtItsOwnPitch) {
    struct BadCase {
        const char* name;
        int division;
        std::function<void(Song&)> make;
    };
    const BadCase cases[] = {
        {"no notes", 240, [](Song& s) { s.tempo(0); }},
        {"notes 0 to 127, one channel", 240,
         [](Song& s) {
             for (unsigned n = 0; n < 128; ++n) s.note(n * 240, 200, n, 0, 1 + n / 4);
         }},
        {"notes 0 to 127 as one chord", 240,
         [](Song& s) {
             for (unsigned n = 0; n < 128; ++n) s.on(0, n);
         }},
        {"sixteen channels", 240,
         [](Song& s) {
             for (unsigned c = 0; c < 16; ++c)
                 for (unsigned i = 0; i < 3; ++i) s.note(i * 480, 240, c * 8 + i * 3, c, 1);
         }},
        {"division 0", 0, [](Song& s) { s.note(0, 240, 20).note(240, 240, 120); }},
        {"a huge division", 2147483647,
         [](Song& s) { s.note(0, 240, 5).note(99999000, 240, 125).note(99999999, 1, 64); }},
        {"a division of 1", 1, [](Song& s) { s.note(0, 1, 30).note(5, 1, 100).note(50, 9, 3); }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear_and_free();
        c.make(song);
        song.sort();
        // A page 2400 units high gives far more staves than the default, room for the
        // sixteen-channel case.
        draw(c.division, wxSize(590, 2400));
        auto notes = items(ScoreItem::NOTE);
        auto heads = canvas.of(Shape::ELLIPSE);
        ASSERT_EQ(heads.size(), notes.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            int top = pgm->systems[notes[i].staff]->yp;
            // Same rule as on the first staff: staff top + 4 × offset − 8.
            EXPECT_EQ(heads[i].y1, top + 4 * MusSystem::getYOffset(notes[i].number) - 8)
                << notes[i].number;
            EXPECT_EQ(heads[i].x1, notes[i].xp);
        }
    }
    // Higher notes sit higher, a step of the scale half a line distance.
    for (unsigned n = 1; n < 128; ++n) {
        // Going up one semitone raises the head by at most one staff position, and never lowers
        // it.
        int step = MusSystem::getYOffset(n - 1) - MusSystem::getYOffset(n);
        EXPECT_TRUE(step == 0 || step == 1) << n;
    }
    // The offsets run from 46 at note 0 to −28 at note 127, so the pitch range spans 74 positions.
    EXPECT_EQ(MusSystem::getYOffset(0) - MusSystem::getYOffset(127), 74);
}

TEST_F(LayoutTest, VelocityZeroNoteOnsEndNotes) {
    // The same melody once with note-offs, once with velocity-0 note-ons.
    for (unsigned i = 0; i < 4; ++i) song.on(i * 480, 60 + i).end0(i * 480 + 240, 60 + i);
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 4u);
    for (const ScoreItem& n : notes) EXPECT_EQ(n.value, 4u);
    // Copied, because the next draw replaces pgm and its items.
    std::vector<ScoreItem> withEnds = pgm->getItems();

    list.clear_and_free();
    // The same notes ended by ordinary note-offs must give the same kinds, x positions and values.
    for (unsigned i = 0; i < 4; ++i) song.on(i * 480, 60 + i).off(i * 480 + 240, 60 + i);
    draw(240);
    ASSERT_EQ(pgm->getItems().size(), withEnds.size());
    for (size_t i = 0; i < withEnds.size(); ++i) {
        EXPECT_EQ(pgm->getItems()[i].kind, withEnds[i].kind);
        EXPECT_EQ(pgm->getItems()[i].xp, withEnds[i].xp);
        EXPECT_EQ(pgm->getItems()[i].value, withEnds[i].value);
    }
}

TEST_F(LayoutTest, NoteValuesComeFromTheNoteLengths) {
    // 960 ticks is a whole (1), 480 a half (2), 360 a dotted quarter (4 with points 1), and 60 a
    // sixteenth (16).
    song.note(0, 960, 60).note(960, 480, 62).note(1440, 360, 64).note(1800, 60, 65);
    song.on(1860, 67);  // never ends: 120 ticks
    song.sort();
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].value, 1u);
    EXPECT_EQ(notes[1].value, 2u);
    EXPECT_EQ(notes[2].value, 4u);
    EXPECT_EQ(notes[2].points, 1u);
    EXPECT_EQ(notes[3].value, 16u);
    EXPECT_EQ(notes[4].value, 8u);
}

// Channels 0 and 2 each get a staff in the order their notes come, so channel 2 is on staff 1.
// Channel 9's note is not laid out.
TEST_F(LayoutTest, ChannelsBeginOnTheirOwnStavesAndPercussionIsLeftOut) {
    song.note(0, 240, 60, 0).note(0, 240, 36, 9).note(0, 240, 64, 2).note(240, 240, 65, 2);
    song.sort();
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].channel, 0u);
    EXPECT_EQ(notes[0].staff, 0);
    EXPECT_EQ(notes[1].channel, 2u);
    EXPECT_EQ(notes[1].staff, 1);
    EXPECT_EQ(notes[2].staff, 1);

    list.clear_and_free();
    // A song of only channel 9 lays out nothing: no notes, rests or bar lines.
    song.note(0, 240, 36, 9).note(240, 240, 38, 9);
    draw(240);
    EXPECT_TRUE(pgm->getItems().empty());
}

TEST_F(LayoutTest, NotesBeyondTheLastStaffAreNotDrawn) {
    // About 35 notes fit on a staff of 560 units; 2000 need far more than 8.
    for (unsigned i = 0; i < 2000; ++i) song.note(i * 240, 236, 60 + i % 12, 0, 0);
    // A channel-1 note that should find no staff, since channel 0 fills all eight.
    song.note(0, 240, 72, 1);
    song.sort();
    draw(240);
    auto notes = items(ScoreItem::NOTE);
    ASSERT_FALSE(notes.empty());
    // The staff starts at 10 and is 560 long; items must stay left of 10 + 560 − 10 = 560.
    int xmax = 10 + 560 - 10;
    for (const ScoreItem& n : notes) {
        EXPECT_LT(n.staff, 8);
        EXPECT_LT(n.xp, xmax);
        EXPECT_EQ(n.channel, 0u);
    }
    // Channel 0 reaches the last staff, index 7, and the notes that would need a ninth are
    // dropped.
    EXPECT_EQ(notes.back().staff, 7);
    EXPECT_LT(notes.size(), 2000u);
}

TEST_F(LayoutTest, AFactorSixPageHoldsLongStaves) {
    // 4800 by 6600 pixels at factor 6 is 800 by 1100 units.
    draw(240, wxSize(4800, 6600), 6);
    int n = pgm->getNoSystems();
    ASSERT_GT(n, 0);
    EXPECT_EQ(n, 17);  // tops 25, 87, ... up to below 1075
    // 800 − 30 = 770 units, the same 30-unit margin as 590 − 30 on the default page.
    EXPECT_EQ(pgm->systems[0]->xl, 770);
    // 1075 is 1100 − 25. The default page fits the same bound: 488 − 25 = 463, and its last top,
    // 459, is below it.
    EXPECT_LT(pgm->systems[n - 1]->yp, 1075);
    EXPECT_GE(pgm->systems[n - 1]->yp + 62, 1075);
}

TEST_F(LayoutTest, FiftyStavesAtMostAndTinyPagesDrawNothingWrong) {
    // A page 100000 units tall would hold far more staves than the cap allows.
    draw(240, wxSize(600, 100000));
    EXPECT_EQ(pgm->getNoSystems(), GraphMusic::MAX_SYSTEMS);

    song.note(0, 240, 60);
    for (wxSize tiny : {wxSize(0, 0), wxSize(5, 5), wxSize(20, 200)}) {
        draw(240, tiny);
        // Even on pages narrower than the margins, no staff gets a negative length.
        for (int n = 0; n < pgm->getNoSystems(); ++n) EXPECT_GE(pgm->systems[n]->xl, 0);
    }
}

TEST_F(LayoutTest, ATitleIsCentredAndPushesTheStavesDown) {
    draw(240, wxSize(590, 488), 1, "Song");
    auto texts = canvas.of(Shape::TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Song");
    // "Song" is 4 characters of 10 pixels, so 40 wide; centred on 590 / 2 = 295, it starts at 275.
    EXPECT_EQ(texts[0].x1, 295 - 20);
    EXPECT_EQ(texts[0].y1, 25);
    // The first staff moves down from 25 by 2 × 20 units to 65.
    EXPECT_EQ(pgm->systems[0]->yp, 25 + 2 * 20);
}

// A title wider than the room between the page's margins starts at the left
// margin, shortened in the middle so that the file's name stays whole.
TEST_F(LayoutTest, ATitleWiderThanThePageIsShortenedInTheMiddle) {
    struct Case {
        const char* name;
        std::string title;
        wxSize page;
        int factor;
    };
    // A folder name of 300 characters makes the title far wider than any of the pages.
    const std::string path = "Quorin Player:/music/" + std::string(300, 'n') + "/chord.mid";
    const Case cases[] = {
        {"the note editor's width", path, wxSize(590, 488), 1},
        {"A5 portrait at 300 dots per inch", path, wxSize(1748, 2480), 3},
        {"a long folder and file name",
         "Quorin Player:/" + std::string(80, 'f') + "/" + std::string(30, 's') + ".mid",
         wxSize(590, 488), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw(240, c.page, c.factor, c.title.c_str());
        auto texts = canvas.of(Shape::TEXT);
        ASSERT_EQ(texts.size(), 1u);
        const std::string& t = texts[0].text;
        // The part from the last '/' on, slash included, which must survive whole at the end.
        std::string fileName = c.title.substr(c.title.rfind('/'));
        // The recording canvas's characters are 10 pixels wide.
        int right = texts[0].x1 + 10 * static_cast<int>(t.size());
        EXPECT_EQ(texts[0].x1, 10 * c.factor);
        // At factor 1 the right end may reach 590 − 20 = 570, and must come within one 10-pixel
        // character of it.
        EXPECT_LE(right, c.page.x - 20 * c.factor);
        EXPECT_GT(right, c.page.x - 20 * c.factor - 10) << "as much as fits";
        EXPECT_EQ(t.substr(t.size() - fileName.size()), fileName);
        size_t dots = t.find("...");
        ASSERT_NE(dots, std::string::npos);
        EXPECT_EQ(t.substr(0, dots), c.title.substr(0, dots));
        // The staves still start below the title.
        EXPECT_EQ(pgm->systems[0]->yp, 25 + 2 * (20 / c.factor));
    }
}

TEST(ScoreTitleTest, ShortenedInTheMiddleKeepingTheFilesName) {
    // Ten pixels a character.
    ScoreTitle::Measure width = [](const wxString& t) { return 10 * static_cast<int>(t.length()); };
    struct Case {
        const char* name;
        wxString title;
        int room;
        wxString want;
    };
    const wxString nnn(40, 'n');
    // A room of 200 allows 20 characters. Three go to the dots, and the other 17 split as 9 from
    // the front and 8 from the back: "Quorin Pl" + "..." + "nn/x.mid". When the file's name from
    // its last separator is longer than the back half, it is kept whole and the front gets what is
    // left: 3 + 3 + 14. The non-ASCII case counts characters, not UTF-8 bytes: "/für Anna.mid" is
    // 13. If the file's name alone is too wide, the plain halves split applies: "Quor" + "..." +
    // "mid".
    const Case cases[] = {
        {"fits", "Quorin Player:/a/b.mid", 220, "Quorin Player:/a/b.mid"},
        {"one character too many", "Quorin Player:/a/bc.mid", 220, "Quorin Pla.../a/bc.mid"},
        {"halves around the dots", "Quorin Player:/" + nnn + "/x.mid", 200, "Quorin Pl...nn/x.mid"},
        {"the file's name longer than half", "Quorin Player:/" + nnn + "/long-name.mid", 200,
         "Quo.../long-name.mid"},
        {"a Windows path", "Quorin Player:C:\\" + nnn + "\\x.mid", 200, "Quorin Pl...nn\\x.mid"},
        {"non-ASCII names",
         wxString::FromUTF8("Quorin Player:/M\u00fcsik/" + std::string(40, 'n') +
                            "/f\u00fcr Anna.mid"),
         200, wxString::FromUTF8("Quor.../f\u00fcr Anna.mid")},
        {"no path: both ends alike", "x" + nnn + "END", 100, "xnnn...END"},
        {"the file's name alone too wide", "Quorin Player:/" + nnn + ".mid", 100, "Quor...mid"},
        {"no room", "Quorin Player:/a/b.mid", 20, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString got = ScoreTitle::shorten(c.title, c.room, width);
        EXPECT_EQ(got.utf8_string(), c.want.utf8_string());
    }
    // Centred while it fits between the margins, else at the left margin.
    ScoreTitle fits = ScoreTitle::place(wxString(56, 'a'), 590, 10, 20, width);
    EXPECT_EQ(fits.x, 295 - 280);
    EXPECT_EQ(fits.text, wxString(56, 'a'));
    // 57 characters need 570 pixels, so the title moves to the left margin and is shortened to the
    // 56 characters that fit.
    ScoreTitle wide = ScoreTitle::place(wxString(57, 'a'), 590, 10, 20, width);
    EXPECT_EQ(wide.x, 10);
    EXPECT_EQ(wide.text.length(), 56u);
}

// Items as "kind staff/x", in order.
std::string placed(const std::vector<ScoreItem>& items) {
    std::string out;
    for (const ScoreItem& it : items) {
        // Any kind that is neither NOTE nor REST is printed as "bar".
        const char* kind = it.kind == ScoreItem::NOTE   ? "note"
                           : it.kind == ScoreItem::REST ? "rest"
                                                        : "bar";
        out += std::string(out.empty() ? "" : ", ") + kind + " " + std::to_string(it.staff) + "/" +
               std::to_string(it.xp);
    }
    return out;
}

// Two quarters in bar 1 (heads at 42 and 57), then a third note whose head
// would come after a rest, a bar line, both or neither, and a fourth right
// after it. The head at or past xmax goes to the next staff, with the rest
// and bar line before it, as a head after a note does.
TEST(ScoreLayoutWrapTest, AHeadThatWouldPassTheStaffsEndStartsTheNextStaff) {
    struct Case {
        const char* name;
        unsigned long third;
        unsigned bar;
        int xmax;
        const char* want;
    };
    // Every case begins alike: bar 1's line at 35, then heads at 42 and 57.
    const char* start = "bar 0/35, note 0/42, note 0/57, ";
    // A third note at 960 follows a 490-tick gap, two quarters and so a half rest: rest at 72,
    // head at 92. A third at 480 in bar 2 gets a bar line at 57 + 15 + 10 = 82 and a head at 89.
    // The wrap happens when the head would be at or past xmax; the items before it move to the
    // next staff, which starts at x 10.
    const Case cases[] = {
        {"after a rest, the head at 92", 960, 1, 92, "rest 1/10, note 1/30, note 1/45"},
        {"after a rest, the head within", 960, 1, 93, "rest 0/72, note 0/92, note 1/10"},
        {"after a bar line, the head at 89", 480, 2, 89, "bar 1/20, note 1/27, note 1/42"},
        {"after a bar line, the head within", 480, 2, 90, "bar 0/82, note 0/89, note 1/10"},
        {"after a rest and a bar line, the head at 109", 960, 2, 100,
         "rest 1/10, bar 1/40, note 1/47, note 1/62"},
        {"after a note, the head at 72", 480, 1, 72, "note 1/10, note 1/25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DL_LIST list;
        Song(&list)
            .note(0, 230, 60)
            .note(240, 230, 62)
            .note(c.third, 230, 64, 0, c.bar)
            .note(c.third + 240, 230, 65, 0, c.bar);
        // Calls layout directly with division 240, 3 staves, the start x 10 and each case's xmax.
        auto items = ScoreLayout::layout(readScoreEvents(&list, 240), 240, 3, 10, c.xmax);
        EXPECT_EQ(placed(items), start + std::string(c.want));
        // On every staff the cases use, no item reaches xmax.
        for (const ScoreItem& it : items) EXPECT_LT(it.xp, c.xmax);
    }

    // A staff too short for any head: each note starts a staff of its own,
    // until the staves run out.
    DL_LIST list;
    Song(&list).note(0, 230, 60).note(240, 230, 62).note(480, 230, 64);
    // With xmax 20, bar 1 moves to staff 1, its line at 20 and its head at 27 even though 27 is
    // past 20. The second note opens staff 2 at 10. The third would need a fourth staff of the
    // three, so it is dropped.
    EXPECT_EQ(placed(ScoreLayout::layout(readScoreEvents(&list, 240), 240, 3, 10, 20)),
              "bar 1/20, note 1/27, note 2/10");
}

TEST(ScoreEventsTest, EachNoteEndsAtTheFirstEndOfItsChannelAndNote) {
    DL_LIST list;
    Song song(&list);
    // Two note-ons of one note share the first end; another channel's end of
    // the same note does not count.
    song.on(0, 60).on(240, 60).off(300, 60, 1).end0(480, 60).off(960, 60);
    auto events = readScoreEvents(&list, 240);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(events[0].noteOn);
    // 0 to 480 is two quarters, a half note; 240 to 480 is one quarter.
    EXPECT_EQ(events[0].duration, 2u);  // 480 ticks
    EXPECT_EQ(events[1].duration, 4u);  // 240 ticks
    EXPECT_FALSE(events[2].noteOn);
    EXPECT_FALSE(events[3].noteOn);
    // A null list reads as no events.
    EXPECT_TRUE(readScoreEvents(nullptr, 240).empty());
}

TEST(ScoreEventsTest, ShortAndBrokenLinesAreNotNotes) {
    DL_LIST list;
    list.append("");
    list.append("00000000 00001 0001 01 000000 90");
    list.append("garbage");
    auto events = readScoreEvents(&list, 240);
    ASSERT_EQ(events.size(), 3u);
    for (const ScoreEvent& e : events) EXPECT_FALSE(e.noteOn);
    // Each line still yields an event, but with no note-on among them, layout returns nothing.
    EXPECT_TRUE(ScoreLayout::layout(events, 240, 8, 10, 560).empty());
}

}  // namespace

namespace {

// With keepEvents, a draw of the same list at the same division reuses the events read before. A
// new list or a new division is read again.
TEST(KeptEventsTest, AKeptListIsReadOnceAndAgainForAnotherListOrDivision) {
    DL_LIST first, second;
    Song(&first).note(0, 236, 60);
    Song(&second).note(0, 236, 60).note(240, 236, 62);
    RecordingCanvas canvas;
    GraphMusic pgm(&canvas, wxSize(590, 488), 1);
    pgm.keepEvents = true;
    pgm.draw(nullptr, &first, 240);
    EXPECT_EQ(pgm.getItems().size(), 2u);
    // Adds a third line to the kept list; at the same division it must not appear.
    Song(&first).note(240, 236, 64);  // not seen: the list was kept
    pgm.draw(nullptr, &first, 240);
    EXPECT_EQ(pgm.getItems().size(), 2u);
    // Changing the division alone makes the list read again, so the added note now shows.
    pgm.draw(nullptr, &first, 120);
    EXPECT_EQ(pgm.getItems().size(), 3u);
    pgm.draw(nullptr, &second, 120);
    EXPECT_EQ(pgm.getItems().size(), 3u);
    EXPECT_EQ(pgm.getItems()[2].number, 62u);

    // With keeping off, every draw reads the list again, so the note added just before appears.
    pgm.keepEvents = false;
    Song(&second).note(480, 236, 65);
    pgm.draw(nullptr, &second, 120);
    EXPECT_EQ(pgm.getItems().size(), 4u);
}

}  // namespace
