// The note-editor frame: it paints the score into its scrolled window, keeps
// the page of its first paint, draws nothing once closing, and writes its
// trace file only while tracing is on. Needs a display.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>

#include <map>
#include <string>

#include "base/dvli.h"
#include "score/GraphContext.h"
#include "score/MusNote.h"
#include "score/MusSystem.h"
#include "score/graphMusic.h"
#include "score/noteeditor.h"
#include "tests/common/test_util.h"
#include "tests/score/score_gui.h"
#include "tests/score/song_builder.h"

namespace {

class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SCORE_NEED_DISPLAY();
        // The trace file goes to the working directory.
        dir = testutil::makeTempDir("quorin-noteeditor");
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir = buf;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        for (NoteEditor* f : frames) {
            if (wxTopLevelWindows.Find(f) != nullptr) f->Destroy();
        }
        if (!frames.empty()) scoretest::flush();
        if (!oldDir.empty()) {
            EXPECT_EQ(chdir(oldDir.c_str()), 0);
        }
        if (!dir.empty()) testutil::removeTree(dir);
    }
    NoteEditor* open(DL_LIST* list, int division, int logging = 0) {
        NoteEditor* f = new NoteEditor(list, division);
        f->setLogging(logging);
        frames.push_back(f);
        // Counts the score window's paints; the frame's own handler paints.
        f->pw1->Bind(wxEVT_PAINT, [this, f](wxPaintEvent& ev) {
            ++paints[f];
            ev.Skip();
        });
        f->Show();
        return f;
    }
    // Paints the score window and waits for the paint: under a window manager
    // a new frame is mapped, and so painted, only some time after Show.
    void paint(NoteEditor* f) {
        int before = paints[f];
        f->pw1->Refresh();
        f->pw1->Update();
        scoretest::flush();
        for (int i = 0; i < 1000 && paints[f] == before; ++i) {
            wxMilliSleep(10);
            scoretest::flush();
        }
        ASSERT_GT(paints[f], before) << "the score window was never painted";
    }

    std::string dir, oldDir;
    std::vector<NoteEditor*> frames;
    std::map<NoteEditor*, int> paints;
};

TEST_F(NoteEditorTest, PaintsTheSongOnStavesThatFitTheWindow) {
    DL_LIST* list = new DL_LIST;
    scoretest::Song(list).note(0, 236, 60).note(240, 236, 64).note(480, 236, 67);
    NoteEditor* f = open(list, 240);
    EXPECT_EQ(f->GetTitle(), "Dorvalds Note Editor");
    ASSERT_NO_FATAL_FAILURE(paint(f));
    ASSERT_NE(f->pgm, nullptr);
    int height = f->pw1->GetClientSize().y;
    int staves = f->pgm->getNoSystems();
    EXPECT_GT(staves, 0);
    // Staff tops every 62 units from 25 while above the height less 25.
    EXPECT_EQ(staves, (height - 25 - 25 + 61) / 62);
    EXPECT_EQ(f->pgm->getItems().size(), 4u);  // a bar line and three notes
    EXPECT_EQ(f->pdc, nullptr);

    // A larger window shows no more staves: the page stays the first one's.
    f->SetSize(wxSize(800, 900));
    f->pw1->SetSize(wxSize(790, 890));
    ASSERT_NO_FATAL_FAILURE(paint(f));
    EXPECT_EQ(f->pgm->getNoSystems(), staves);
}

// A window manager's decorations take their room from the frame's 600 x 500:
// a frame made smaller shows the same. The score window stays inside the
// frame's client area, and every head laid out lies in what it shows.
TEST_F(NoteEditorTest, LaysOutForTheAreaItShows) {
    // Six short melodies and a bass line down to G2 whose staff, the
    // seventh, fits the plain window but not one 25 pixels lower.
    auto makeSong = [] {
        DL_LIST* list = new DL_LIST;
        scoretest::Song song(list);
        for (unsigned c = 0; c <= 6; ++c)
            for (unsigned i = 0; i < 13; ++i)
                song.note(i * 240, 230, c < 6 ? 60 + i % 12 : 43 + i, c, 1 + i / 4);
        song.sort();
        return list;
    };
    for (int height : {500, 475}) {
        SCOPED_TRACE(height);
        NoteEditor* f = new NoteEditor(makeSong(), 240);
        frames.push_back(f);
        f->SetSize(wxSize(600, height));
        f->pw1->Bind(wxEVT_PAINT, [this, f](wxPaintEvent& ev) {
            ++paints[f];
            ev.Skip();
        });
        f->Show();
        ASSERT_NO_FATAL_FAILURE(paint(f));
        ASSERT_NE(f->pgm, nullptr);
        wxSize client = f->GetClientSize();
        wxRect seen(f->pw1->GetPosition() + wxPoint(1, 1), f->pw1->GetClientSize());
        EXPECT_TRUE(wxRect(client).Contains(seen))
            << "the score window's bottom at " << seen.GetBottom() << ", the frame's client area "
            << client.y << " high";
        EXPECT_EQ(f->pgm->pContext->size, f->pw1->GetClientSize());
        // The seventh staff, at 397 below six plain ones, is placed where its
        // bass line ends within what the score window shows (in a 600 x 500
        // frame without a window manager, not in one 25 pixels lower; under
        // a window manager as far as its decorations leave room).
        int bassTop = 0, bassBottom = 0;
        MusNote::reach(43, 8, &bassTop, &bassBottom);
        ASSERT_GT(seen.height, 335 + 25) << "six staves fit";
        int staves = f->pgm->getNoSystems();
        EXPECT_EQ(staves, 397 + bassBottom <= seen.height ? 7 : 6)
            << "the score window's client area " << seen.height << " high";
        for (const ScoreItem& it : f->pgm->getItems()) {
            if (it.kind != ScoreItem::NOTE) continue;
            int top = 0, bottom = 0;
            MusNote::reach(it.number, 8, &top, &bottom);
            EXPECT_LE(f->pgm->systems[it.staff]->yp + bottom, seen.height) << it.number;
        }
    }
}

TEST_F(NoteEditorTest, TwoFramesKeepTheirOwnSongs) {
    DL_LIST* a = new DL_LIST;
    DL_LIST* b = new DL_LIST;
    scoretest::Song(a).note(0, 236, 60);
    scoretest::Song(b).note(0, 236, 60).note(240, 236, 62);
    NoteEditor* fa = open(a, 240);
    NoteEditor* fb = open(b, 0);
    ASSERT_NO_FATAL_FAILURE(paint(fa));
    ASSERT_NO_FATAL_FAILURE(paint(fb));
    ASSERT_NE(fa->pgm, nullptr);
    ASSERT_NE(fb->pgm, nullptr);
    EXPECT_EQ(fa->pgm->getItems().size(), 2u);
    EXPECT_TRUE(fb->pgm->getItems().empty());  // division 0: empty staves
    ASSERT_NO_FATAL_FAILURE(paint(fa));
    EXPECT_EQ(fa->pgm->getItems().size(), 2u);
}

TEST_F(NoteEditorTest, ClosingWhileAPaintIsPendingDrawsNothingMore) {
    NoteEditor* f = open(new DL_LIST, 240);
    f->pw1->Refresh();
    EXPECT_TRUE(f->Close());
    EXPECT_EQ(f->pw1, nullptr);
    EXPECT_EQ(f->destroyFlag, 1);
    scoretest::flush();
    EXPECT_EQ(wxTopLevelWindows.Find(f), nullptr);
    frames.clear();
}

TEST_F(NoteEditorTest, TracesIntoItsFileOnlyWhileTracing) {
    NoteEditor* quiet = open(new DL_LIST, 240, 0);
    ASSERT_NO_FATAL_FAILURE(paint(quiet));
    quiet->Close();
    scoretest::flush();
    EXPECT_FALSE(testutil::fileExists("NoteEditor.log"));

    NoteEditor* loud = open(new DL_LIST, 240, 1);
    ASSERT_NO_FATAL_FAILURE(paint(loud));
    loud->Close();
    scoretest::flush();
    frames.clear();
    ASSERT_TRUE(testutil::fileExists("NoteEditor.log"));
    std::string log = testutil::readFile("NoteEditor.log");
    EXPECT_NE(log.find("entering onPaint()"), std::string::npos);
    EXPECT_NE(log.find("entering close()"), std::string::npos);
    EXPECT_NE(log.find("entering destructor"), std::string::npos);
}

}  // namespace
