// Staves with the room their notes need: what one staff draws never reaches
// into another, every head shows on the page, and songs whose notes fit the
// staff height keep the staves where they always were. Read from what a
// recording canvas receives, for small songs and a real one.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "formats/smf_server.h"
#include "score/MusSystem.h"
#include "score/StaffSpacing.h"
#include "score/graphMusic.h"
#include "tests/common/test_util.h"
#include "tests/score/recording_canvas.h"
#include "tests/score/score_gui.h"
#include "tests/score/song_builder.h"

namespace {

using scoretest::RecordingCanvas;
using scoretest::Shape;
using scoretest::Song;

const wxSize WINDOW(590, 488);
// Staff tops of the plain spacing in that window.
const std::vector<int> PART_TOPS = {25, 87, 149, 211, 273, 335, 397, 459};
// The score window's client area as it is seen in the note editor's frame
// under a window manager (openbox), whose decorations take from its size.
const wxSize SEEN(586, 463);

// What a drawing put where: each head with its ledger lines and its staff.
struct Head {
    int staff;
    unsigned number;
    Shape ellipse;
    std::vector<int> ledgers;
    int top() const {
        int t = ellipse.y1;
        for (int y : ledgers) t = std::min(t, y);
        return t;
    }
    int bottom() const {
        int b = ellipse.y1 + ellipse.y2;
        for (int y : ledgers) b = std::max(b, y);
        return b;
    }
};

struct Drawing {
    std::vector<int> tops;
    std::vector<Head> heads;
    // The title's lower edge, and the topmost row where anything but the
    // title shows.
    int titleBottom = 0;
    int shownTop = INT_MAX;
    // The right end of the staves.
    int staffEnd = 0;
};

// Draws the list and pairs each note item with the ellipse drawn for it and
// the ledger lines drawn across it, in drawing order.
Drawing drawList(DL_LIST* list, int division, const char* title = nullptr, wxSize page = WINDOW) {
    RecordingCanvas canvas;
    GraphMusic pgm(&canvas, page, 1);
    pgm.draw(title, list, division);
    Drawing d;
    for (int n = 0; n < pgm.getNoSystems(); ++n) d.tops.push_back(pgm.systems[n]->yp);
    d.titleBottom = pgm.getTitleBottom();
    if (pgm.getNoSystems() > 0) d.staffEnd = pgm.systems[0]->xp + pgm.systems[0]->xl;
    for (const Shape& s : canvas.shapes)
        if (s.kind != Shape::TEXT) d.shownTop = std::min(d.shownTop, s.shownTop());
    std::vector<ScoreItem> notes;
    for (const ScoreItem& it : pgm.getItems())
        if (it.kind == ScoreItem::NOTE) notes.push_back(it);
    size_t next = 0;
    for (const Shape& s : canvas.shapes) {
        if (s.kind == Shape::ELLIPSE) {
            if (next >= notes.size()) break;
            d.heads.push_back({notes[next].staff, notes[next].number, s, {}});
            ++next;
        } else if (s.kind == Shape::LINE && !d.heads.empty() && s.y1 == s.y2) {
            const Shape& e = d.heads.back().ellipse;
            if (s.x1 == e.x1 - e.x2 / 4 && s.x2 == e.x1 + e.x2 + e.x2 / 4)
                d.heads.back().ledgers.push_back(s.y1);
        }
    }
    EXPECT_EQ(d.heads.size(), notes.size()) << "one ellipse per note";
    return d;
}

// Every fault of the drawing: a head or ledger line between the lines of
// another staff, or reaching past what the neighbouring staff draws; a head
// outside the page.
std::string faults(const Drawing& d, int pageHeight, bool headsInside) {
    std::ostringstream out;
    int n = static_cast<int>(d.tops.size());
    std::vector<int> lowest(d.tops.size()), highest(d.tops.size());
    for (int s = 0; s < n; ++s) {
        highest[s] = d.tops[s];
        lowest[s] = d.tops[s] + 32;
    }
    for (const Head& h : d.heads) {
        if (h.staff < 0 || h.staff >= n) {
            out << "note " << h.number << " on staff " << h.staff << " of " << n << "\n";
            continue;
        }
        highest[h.staff] = std::min(highest[h.staff], h.top());
        lowest[h.staff] = std::max(lowest[h.staff], h.bottom());
        for (int t = 0; t < n; ++t) {
            if (t == h.staff) continue;
            int a = d.tops[t], b = d.tops[t] + 32;
            const Shape& e = h.ellipse;
            if (e.y1 + e.y2 >= a && e.y1 <= b)
                out << "head of " << h.number << " (staff " << h.staff << ") on staff " << t
                    << "\n";
            for (int y : h.ledgers)
                if (y >= a && y <= b)
                    out << "ledger line of " << h.number << " (staff " << h.staff << ") on staff "
                        << t << "\n";
        }
        if (headsInside && (h.ellipse.y1 < 0 || h.ellipse.y1 + h.ellipse.y2 > pageHeight))
            out << "head of " << h.number << " at " << h.ellipse.y1 << " off the page\n";
    }
    for (int s = 0; s + 1 < n; ++s)
        if (lowest[s] >= highest[s + 1])
            out << "staff " << s << " reaches " << lowest[s] << ", staff " << s + 1 << " "
                << highest[s + 1] << "\n";
    return out.str();
}

struct SongCase {
    const char* name;
    std::function<void(Song&)> make;
    // The staff tops expected; empty where staves lie as far apart as their
    // notes need.
    std::vector<int> tops;
    wxSize page = WINDOW;
};

// n quarter notes of the channel cycling upwards through the range.
void run(Song& s, unsigned channel, unsigned lo, unsigned hi, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        s.note(i * 240, 230, lo + i % (hi - lo + 1), channel, 1 + i / 4);
}

// A short melody within C4 to G5 on each of the first channels, one staff
// each, and last a bass line down to the lowest note on a staff of its own.
void melodiesThenBass(Song& s, unsigned melodies, unsigned lowest) {
    for (unsigned c = 0; c < melodies; ++c) run(s, c, 60, 79, 8);
    run(s, melodies, lowest, lowest + 12, 13);
}

const SongCase SONGS[] = {
    {"a bass-only channel, C2 to E3", [](Song& s) { run(s, 0, 36, 52, 300); }, {}},
    {"a high-only channel, G6 to C8", [](Song& s) { run(s, 0, 91, 108, 300); }, {}},
    {"a melody together with a bass",
     [](Song& s) {
         run(s, 0, 60, 84, 60);
         run(s, 1, 36, 55, 200);
     },
     {}},
    {"chords from C2 to C8 on one channel",
     [](Song& s) {
         for (unsigned i = 0; i < 100; ++i)
             s.note(i * 240, 230, 36 + i % 6, 2).note(i * 240, 230, 103 + i % 6, 2);
     },
     {}},
    {"a song within C4 to G5", [](Song& s) { run(s, 0, 60, 79, 60); }, PART_TOPS},
    {"a long song within C4 to G5 that fills the window", [](Song& s) { run(s, 0, 60, 79, 400); },
     PART_TOPS},
    // The seventh staff is placed for its bass line, down to E3, as its heads
    // end within the seen area.
    {"the seen area: a bass line on the last staff",
     [](Song& s) { melodiesThenBass(s, 6, 52); },
     {25, 87, 149, 211, 273, 335, 397},
     SEEN},
    // A bass line down to G2 would end in the strip of the window that the
    // decorations hide: its staff is left out in the seen area, and placed
    // in the whole window.
    {"the seen area: a bass line that does not fit",
     [](Song& s) { melodiesThenBass(s, 6, 43); },
     {25, 87, 149, 211, 273, 335},
     SEEN},
    {"the whole window: the same bass line",
     [](Song& s) { melodiesThenBass(s, 6, 43); },
     {25, 87, 149, 211, 273, 335, 397}},
};

class SpacingTest : public ::testing::Test {
protected:
    DL_LIST list;
    Song song{&list};
};

TEST_F(SpacingTest, EachStaffHasTheRoomItsNotesNeed) {
    for (const SongCase& c : SONGS) {
        SCOPED_TRACE(c.name);
        list.clear_and_free();
        c.make(song);
        song.sort();
        Drawing d = drawList(&list, 240, nullptr, c.page);
        ASSERT_GE(d.tops.size(), 2u);
        ASSERT_FALSE(d.heads.empty());
        // A song that fills the plain last staff draws its heads there as the
        // staff is, past the window's bottom.
        bool filled = d.heads.back().staff == static_cast<int>(d.tops.size()) - 1 &&
                      d.tops.back() + 62 > c.page.y;
        EXPECT_EQ(faults(d, c.page.y, !filled), "");
        if (!c.tops.empty()) {
            EXPECT_EQ(d.tops, c.tops);
            continue;
        }
        // Staves farther apart than the staff height only as far as their
        // notes need: the two reaches then lie CLEARANCE apart.
        int tallest = 0;
        for (size_t s = 0; s + 1 < d.tops.size(); ++s) {
            int low = d.tops[s] + 32, high = d.tops[s + 1];
            for (const Head& h : d.heads) {
                if (h.staff == static_cast<int>(s)) low = std::max(low, h.bottom());
                if (h.staff == static_cast<int>(s) + 1) high = std::min(high, h.top());
            }
            int distance = d.tops[s + 1] - d.tops[s];
            EXPECT_GE(distance, 62) << s;
            if (distance > 62) {
                EXPECT_EQ(high - low, StaffSpacing::CLEARANCE) << s;
            }
            tallest = std::max(tallest, distance);
        }
        EXPECT_GT(tallest, 62);
        // Fewer staves fit, and the first one starts where it always did
        // unless its notes would leave the window.
        EXPECT_LT(d.tops.size(), PART_TOPS.size());
        int highest = INT_MAX;
        for (const Head& h : d.heads)
            if (h.staff == 0) highest = std::min(highest, h.top());
        if (d.tops[0] != 25) {
            EXPECT_EQ(highest, 0);
        }
    }
}

TEST_F(SpacingTest, TheFirstStaffsHighNotesStayBelowTheTitle) {
    run(song, 0, 96, 108, 20);
    // The recording canvas's text is 20 pixels high, drawn at 25.
    Drawing d = drawList(&list, 240, "Title");
    ASSERT_FALSE(d.heads.empty());
    int highest = INT_MAX;
    for (const Head& h : d.heads) highest = std::min(highest, h.top());
    EXPECT_EQ(highest, 25 + 20);
    EXPECT_EQ(faults(d, WINDOW.y, true), "");

    // Notes that fit below the title leave the staff where the title puts it.
    list.clear_and_free();
    run(song, 0, 60, 84, 20);
    EXPECT_EQ(drawList(&list, 240, "Title").tops[0], 25 + 2 * 20);
}

TEST_F(SpacingTest, NotesThatFitTheStaffHeightKeepTheStaves) {
    // F3 below one staff and E6 above the next just fit; E3 and F6 do not.
    struct Pair {
        unsigned low, high;
        bool fits;
    };
    const Pair pairs[] = {
        {53, 71, true}, {71, 88, true}, {52, 71, false}, {71, 89, false}, {53, 88, false}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.low) + " over " + std::to_string(p.high));
        list.clear_and_free();
        song.note(0, 230, p.low, 0).note(0, 230, p.high, 1);
        song.sort();
        Drawing d = drawList(&list, 240);
        ASSERT_EQ(d.heads.size(), 2u);
        EXPECT_EQ(d.tops[1] - d.tops[0] == 62, p.fits);
        EXPECT_EQ(faults(d, WINDOW.y, true), "");
    }
}

// One note at 0 and one at 127 reach farther above and below their staff
// than a small page holds: the first staff is drawn all the same, below the
// title and with its lines on the page, and the notes are cut at the edge:
// at the title's lower edge where the page holds the staff only close below
// the title (A10, 145 x 102 units either way).
TEST_F(SpacingTest, TheFirstStaffIsAlwaysDrawn) {
    song.note(0, 230, 0).note(240, 230, 127);
    struct Page {
        const char* name;
        wxSize size;
        const char* title;
        // Every head and ledger line on the page.
        bool whole;
    };
    const Page pages[] = {
        {"A7 landscape at one pixel per unit, with a title", wxSize(397, 280), "Title", false},
        {"A10 landscape, with a title", wxSize(145, 102), "Title", false},
        {"A10 portrait, with a title", wxSize(102, 145), "Title", false},
        {"the note editor's seen area", SEEN, nullptr, true},
        {"a window 100 pixels high", wxSize(590, 100), nullptr, false},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        Drawing d = drawList(&list, 240, p.title, p.size);
        ASSERT_GE(d.tops.size(), 1u);
        ASSERT_EQ(d.heads.size(), 2u);
        for (const Head& h : d.heads) EXPECT_EQ(h.staff, 0);
        EXPECT_GE(d.tops[0], 25);
        EXPECT_LT(d.tops[0] + 32, p.size.y) << "the staff's lines on the page";
        // The high note's top ledger line reaches the title's lower edge
        // (25 + 20) and nothing of the staff shows above it.
        if (p.title != nullptr) {
            EXPECT_EQ(d.titleBottom, 25 + 20);
            EXPECT_EQ(d.shownTop, 25 + 20);
        }
        if (p.whole) {
            EXPECT_EQ(faults(d, p.size.y, true), "");
        } else {
            ASSERT_EQ(d.tops.size(), 1u);
            EXPECT_TRUE(d.heads[0].bottom() > p.size.y || d.heads[1].top() < 0);
        }
    }
}

TEST_F(SpacingTest, ARealSongWithABassReadsWell) {
    std::string corpus = testutil::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    std::string file = corpus + "/midi/06-Greensleeves.mid";
    if (!testutil::fileExists(file)) GTEST_SKIP() << "no " << file;
    MIDI midi(file.c_str());
    std::string reply;
    ASSERT_EQ(formats::readMidiFile(&midi, file.c_str(), 0, &reply), 1) << reply;
    // In the note editor's window, in what it shows under a window manager
    // and on an A4 page at one pixel per unit, bass notes below E3 among
    // them.
    for (wxSize page : {WINDOW, SEEN, wxSize(826, 1169)}) {
        SCOPED_TRACE(page.y);
        Drawing d = drawList(midi.events, midi.division, nullptr, page);
        ASSERT_FALSE(d.heads.empty());
        unsigned lowest = 127;
        for (const Head& h : d.heads) lowest = std::min(lowest, h.number);
        EXPECT_LT(lowest, 52u);
        bool filled = d.heads.back().staff == static_cast<int>(d.tops.size()) - 1 &&
                      d.tops.back() + 62 > page.y;
        EXPECT_EQ(faults(d, page.y, !filled), "");
        // Heads after rests and bar lines too end before the staves do.
        ASSERT_EQ(d.staffEnd, page.x - 20);
        for (const Head& h : d.heads)
            EXPECT_LT(h.ellipse.x1 + h.ellipse.x2, d.staffEnd)
                << "note " << h.number << " at " << h.ellipse.x1 << " on staff " << h.staff;
    }

    // Kept beside the test program, in the build folder, for a person to look at.
    if (scoretest::startWx()) {
        wxBitmap bmp(WINDOW.x, WINDOW.y, 24);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        {
            GraphMusic pgm(&dc, WINDOW, 1);
            pgm.draw(nullptr, midi.events, midi.division);
        }
        dc.SelectObject(wxNullBitmap);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
        EXPECT_TRUE(
            bmp.ConvertToImage().SaveFile(exeDir + "/score_greensleeves.png", wxBITMAP_TYPE_PNG));
    }
}

}  // namespace
