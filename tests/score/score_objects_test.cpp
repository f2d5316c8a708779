// The score's drawing objects on a recording canvas: where note heads, stems,
// flags, dots and ledger lines go, and the staff, bar and rest shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "score/GraphContext.h"
#include "score/MusBar.h"
#include "score/MusNote.h"
#include "score/MusPause.h"
#include "score/MusSystem.h"
#include "score/graphMusic.h"
#include "tests/score/recording_canvas.h"

namespace {

using scoretest::RecordingCanvas;
using scoretest::Shape;

// A pitch with its expected staff position from getYOffset and ledger count from getAuxLines; the
// count is positive below the staff and negative above.
struct TableCase {
    unsigned note;
    int yOffset;
    int auxLines;
};

// Offsets grow downward, with one position per line or space and 0 at note 79. Sharps share their
// natural's place, for example 60 and 61 are both 11. Ledger counts go up by one every two
// positions past the staff, and numbers 128 and above give 0 and 0.
TEST(NotePositionTable, HoldsTheTreblePositions) {
    const TableCase cases[] = {
        {48, 18, 4},
        {49, 18, 4},
        {50, 17, 4},
        {52, 16, 3},
        {53, 15, 3},
        {55, 14, 2},
        {57, 13, 2},
        {59, 12, 1},
        {60, 11, 1},
        {61, 11, 1},
        {62, 10, 0},
        {64, 9, 0},
        {65, 8, 0},
        {67, 7, 0},
        {69, 6, 0},
        {71, 5, 0},
        {72, 4, 0},
        {74, 3, 0},
        {76, 2, 0},
        {77, 1, 0},
        {78, 1, 0},
        {79, 0, 0},
        {81, -1, -1},
        {83, -2, -1},
        {84, -3, -2},
        {86, -4, -2},
        {88, -5, -3},
        {89, -6, -3},
        {91, -7, -4},
        {93, -8, -4},
        {95, -9, -5},
        {96, -10, -5},
        {98, -11, -6},
        {100, -12, -6},
        {107, -16, -8},
        // Beyond the table, every note at its own place with its ledger lines.
        {47, 19, 5},
        {45, 20, 5},
        {43, 21, 6},
        {40, 23, 7},
        {36, 25, 8},
        {24, 32, 11},
        {0, 46, 18},
        {108, -17, -9},
        {110, -18, -9},
        {120, -24, -12},
        {127, -28, -14},
        // No note.
        {128, 0, 0},
        {255, 0, 0},
    };
    for (const TableCase& c : cases) {
        EXPECT_EQ(MusSystem::getYOffset(c.note), c.yOffset) << c.note;
        EXPECT_EQ(MusSystem::getAuxLines(c.note), c.auxLines) << c.note;
    }
}

// A renderer on a recording canvas, one staff with its top line at y 25
// units, and a helper that draws one note at x 40 units.
class ObjectsTest : public ::testing::Test {
protected:
    // The page is sized by factor and the renderer is made first; the staff and notes are given no
    // canvas, so they can reach this one only through it. The staff at x 10 and y 25, length 500,
    // is drawn and then cleared, so the recording holds only what a test draws next.
    void start(int factor) {
        pgm = std::make_unique<GraphMusic>(&canvas, wxSize(600 * factor, 500 * factor), factor);
        staff = std::make_unique<MusSystem>(10, 25, 500, 0);
        staff->draw();
        canvas.shapes.clear();
    }
    // Draws one note on the staff at x 40, with duration as note value and points for a dot.
    void drawNote(unsigned number, unsigned duration = 4, unsigned points = 0) {
        MusNote note(number, duration, points);
        note.setSystem(staff.get());
        note.xp = 40;
        note.draw();
    }
    Shape head() {
        auto heads = canvas.of(Shape::ELLIPSE);
        EXPECT_EQ(heads.size(), 1u);
        // Returns an empty Shape when no head was drawn, so the test fails on the count rather
        // than indexing an empty vector.
        return heads.empty() ? Shape{} : heads[0];
    }
    // Vertical lines: the stem first, then flags are the slanted lines.
    std::vector<Shape> slanted() {
        std::vector<Shape> r;
        // Keeps lines that are neither horizontal nor vertical.
        for (const Shape& s : canvas.of(Shape::LINE))
            if (s.x1 != s.x2 && s.y1 != s.y2) r.push_back(s);
        return r;
    }

    RecordingCanvas canvas;
    std::unique_ptr<GraphMusic> pgm;
    std::unique_ptr<MusSystem> staff;
};

struct NoteCase {
    unsigned note;
    int headY;  // units, factor 1
    bool stemUp;
    int ledgers;  // drawn ledger lines, positive below
};

// Head tops follow 25 + 4 × offset − 8, for example 71 has offset 5, giving 37. Notes up to 64
// have stems up and notes from 71 up have stems down.
TEST_F(ObjectsTest, NotesSitOnTheirLinesWithStemAndLedgerLines) {
    const NoteCase cases[] = {
        {71, 37, false, 0},
        {72, 33, false, 0},
        {64, 53, true, 0},
        {60, 61, true, 1},
        {61, 61, true, 1},
        {84, 5, false, -2},
        {95, -19, false, -5},
        {100, -31, false, -6},
        // Below and above the table: below and above the staff.
        {47, 93, true, 5},
        {40, 109, true, 7},
        {0, 201, true, 18},
        {110, -55, false, -9},
        {127, -95, false, -14},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.note);
        start(1);
        drawNote(c.note);
        Shape h = head();
        EXPECT_EQ(h.x1, 40);
        EXPECT_EQ(h.y1, c.headY);
        EXPECT_EQ(h.x2, 10);
        EXPECT_EQ(h.y2, 8);
        EXPECT_TRUE(h.filled);
        auto vertical = canvas.lines(false);
        ASSERT_EQ(vertical.size(), 1u);
        if (c.stemUp) {
            EXPECT_EQ(vertical[0].x1, 49);
            EXPECT_EQ(vertical[0].y1, c.headY);
            // An up stem runs from the head's top at x 49, the head's right edge less 1, up 20
            // units.
            EXPECT_EQ(vertical[0].y2, c.headY - 4 - 16);
        } else {
            EXPECT_EQ(vertical[0].x1, 40);
            EXPECT_EQ(vertical[0].y1, c.headY + 4);
            // A down stem runs at the head's left x from its middle (headY + 4) down 24 units.
            EXPECT_EQ(vertical[0].y2, c.headY + 4 + 24);
        }
        auto ledgers = canvas.lines(true);
        ASSERT_EQ(static_cast<int>(ledgers.size()), std::abs(c.ledgers));
        for (size_t k = 0; k < ledgers.size(); ++k) {
            int step = static_cast<int>(k) + 1;
            // Ledger lines are 8 units apart, below the bottom line at 25 + 32 or above the top
            // line at 25. Each is drawn one unit higher: note 60's single ledger is at 65, drawn
            // at 64.
            int y = c.ledgers > 0 ? 25 + 32 + 8 * step : 25 - 8 * step;
            EXPECT_EQ(ledgers[k].y1, y - 1);
            EXPECT_EQ(ledgers[k].x1, 40 - 2);
            EXPECT_EQ(ledgers[k].x2, 40 + 10 + 2);
        }
    }
}

struct ValueCase {
    unsigned duration;
    bool hollow;
    bool stem;
    size_t flags;
};

TEST_F(ObjectsTest, NoteValuesChooseHeadStemAndFlags) {
    // 1 is hollow with no stem, 2 is hollow with a stem, 3, 4 and 0 are filled with a stem, and 8,
    // 16 and 32 add one, two and three flags.
    const ValueCase cases[] = {
        {1, true, false, 0}, {2, true, true, 0},   {3, false, true, 0},  {4, false, true, 0},
        {8, false, true, 1}, {16, false, true, 2}, {32, false, true, 3}, {0, false, true, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.duration);
        start(1);
        drawNote(72, c.duration);  // stem down
        EXPECT_EQ(head().filled, !c.hollow);
        EXPECT_EQ(canvas.lines(false).size(), c.stem ? 1u : 0u);
        auto flags = slanted();
        ASSERT_EQ(flags.size(), c.flags);
        for (size_t i = 0; i < flags.size(); ++i) {
            // Stem down ends at 33 + 4 + 24; each flag 4 closer to the head.
            int ey = 61 - 4 * static_cast<int>(i);
            // Each flag goes 7 units right and 3 up from the stem's x.
            EXPECT_EQ(flags[i].x1, 40);
            EXPECT_EQ(flags[i].y1, ey);
            EXPECT_EQ(flags[i].x2, 40 + 7);
            EXPECT_EQ(flags[i].y2, ey - 3);
        }
    }
}

TEST_F(ObjectsTest, DottedAndTripletNotesGetADot) {
    // A dot is drawn as three one-unit rows of 2-unit horizontal lines, 3 units right of the head,
    // from y 35 to 37. Points 1 and 3 both draw it.
    for (unsigned points : {0u, 1u, 3u}) {
        start(1);
        drawNote(72, 4, points);
        auto dots = canvas.lines(true);
        ASSERT_EQ(dots.size(), points == 0 ? 0u : 3u) << points;
        for (size_t n = 0; n < dots.size(); ++n) {
            EXPECT_EQ(dots[n].x1, 40 + 10 + 3);
            EXPECT_EQ(dots[n].x2, 40 + 10 + 3 + 2);
            EXPECT_EQ(dots[n].y1, 33 + 2 + static_cast<int>(n));
        }
    }
}

TEST_F(ObjectsTest, FactorThreeScalesHeadLinesAndPen) {
    // start draws the staff and then clears the recording, so the staff is drawn again below to be
    // recorded.
    start(3);
    staff->draw();
    auto lines = canvas.lines(true);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        // Every unit is multiplied by 3: top 25 becomes 75, line spacing 8 becomes 24, x 10
        // becomes 30 and length 500 becomes 1500.
        EXPECT_EQ(lines[k].y1, 75 + 24 * static_cast<int>(k));
        EXPECT_EQ(lines[k].x1, 30);
        EXPECT_EQ(lines[k].x2, 30 + 1500);
        EXPECT_EQ(lines[k].penWidth, 3);
    }
    canvas.shapes.clear();
    drawNote(72);
    Shape h = head();
    // A 10 by 8 head becomes 30 by 24, drawn with a pen 3 wide.
    EXPECT_EQ(h.x2, 30);
    EXPECT_EQ(h.y2, 24);
    EXPECT_EQ(h.penWidth, 3);
}

TEST_F(ObjectsTest, StaffIsSixtyTwoUnitsHigh) {
    start(1);
    EXPECT_EQ(staff->getHeigth(), 62u);
}

TEST_F(ObjectsTest, BarLinesAndRests) {
    start(1);
    // rxp, ryp and ryl are set by hand to x 100, top 25 and length 32; the line ends at 25 + 31.
    MusBar single(0, 0, 0, 1, 32);
    single.rxp = 100;
    single.ryp = 25;
    single.ryl = 32;
    single.draw();
    auto bars = canvas.lines(false);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].x1, 100);
    EXPECT_EQ(bars[0].y1, 25);
    EXPECT_EQ(bars[0].y2, 25 + 31);

    canvas.shapes.clear();
    // With 1 as the first argument, six vertical lines are drawn, from x 100 to 110.
    MusBar twice(1, 0, 0, 1, 32);
    twice.rxp = 100;
    twice.ryp = 25;
    twice.ryl = 32;
    twice.draw();
    bars = canvas.lines(false);
    ASSERT_EQ(bars.size(), 6u);
    EXPECT_EQ(bars[1].x1, 106);
    EXPECT_EQ(bars[5].x1, 110);

    EXPECT_EQ(MusBar::getWidth(0), 1u);
    EXPECT_EQ(MusBar::getWidth(3), 3u);
    EXPECT_EQ(MusPause::getWidth(1), 10u);
    EXPECT_EQ(MusPause::getWidth(2), 10u);
    EXPECT_EQ(MusPause::getWidth(4), 5u);

    for (unsigned kind : {2u, 4u}) {
        canvas.shapes.clear();
        // The rest is placed by hand at x 50 and top 37: a half rest is 10 by 3, a quarter rest 5
        // by 15.
        MusPause rest(kind, 0, 0, 0, 0);
        rest.rxp = 50;
        rest.ryp = 37;
        rest.ryl = 3;
        rest.draw();
        auto rects = canvas.of(Shape::RECT);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_TRUE(rects[0].filled);
        EXPECT_EQ(rects[0].x2, kind == 2 ? 10 : 5);
        EXPECT_EQ(rects[0].y2, kind == 2 ? 3 : 15);
    }
}

TEST(GraphContextTest, TheLastRendererMadeIsCurrentUntilItGoes) {
    RecordingCanvas a, b;
    {
        // A factor of 0 becomes 1.
        GraphMusic first(&a, wxSize(100, 100), 0);
        EXPECT_EQ(first.factor, 1);
        EXPECT_EQ(GraphMusic::getContext(), first.pContext);
        {
            GraphMusic second(&b, wxSize(100, 100), 2);
            EXPECT_EQ(GraphMusic::getContext(), second.pContext);
            // Drawing makes the drawing renderer current again, and with a null list it still
            // draws on its own canvas.
            first.draw(nullptr, nullptr, 240);
            EXPECT_EQ(GraphMusic::getContext(), first.pContext);
            EXPECT_FALSE(a.shapes.empty());
        }
        // When the newer renderer goes, the current one stays the one that drew last.
        EXPECT_EQ(GraphMusic::getContext(), first.pContext);
    }
    // Once no renderer is left, there is no current context.
    EXPECT_EQ(GraphMusic::getContext(), nullptr);
}

}  // namespace
