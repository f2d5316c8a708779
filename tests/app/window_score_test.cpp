// The window's score view and printing against a stand-in command server that
// answers TEMP_DUMP by writing a dump: frames opened, commands refused while
// playing, a handshake time-out, printing through the print dialog, and the
// frames closed when the program quits.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/image.h>
#include <wx/print.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "platform/named_event.h"
#include "score/GraphContext.h"
#include "score/MusSystem.h"
#include "score/graphMusic.h"
#include "score/noteeditor.h"
#include "tests/app/managed_display.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"
#include "tests/score/song_builder.h"

namespace {

using guitest::Commands;

const char* const TEMP_DUMP_COMMAND = "TEMP_DUMP=./_quorin1_.dmp";

// Note-editor frames still among the top-level windows, scheduled for
// destruction or not.
int noteEditorWindows() {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows) n += dynamic_cast<NoteEditor*>(w) != nullptr ? 1 : 0;
    return n;
}

std::vector<NoteEditor*> noteEditors() {
    std::vector<NoteEditor*> r;
    for (wxWindow* w : wxTopLevelWindows) {
        if (auto* f = dynamic_cast<NoteEditor*>(w)) {
            if (!wxTheApp->IsScheduledForDestruction(f)) r.push_back(f);
        }
    }
    return r;
}

class WindowScoreTest : public guitest::WindowTest {
protected:
    WindowScoreTest() : WindowTest("quorin-score") {}

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
    }

    void TearDown() override {
        fake.onCommand(nullptr);
        for (NoteEditor* f : noteEditors()) f->Destroy();
        if (win != nullptr) win->printDialogData = nullptr;
        WindowTest::TearDown();
        guitest::setModalAnswer(wxID_OK);
    }

    // A C major chord.
    static void chord(DL_LIST& list) {
        for (unsigned note : {60u, 64u, 67u})
            list.append((midiUtils::makeEvent(0, 1, 1, 1, 0, 0x90) +
                         wxString::Format("%02x64", note).ToStdString())
                            .c_str());
        for (unsigned note : {60u, 64u, 67u})
            list.append((midiUtils::makeEvent(480, 1, 1, 3, 0, 0x80) +
                         wxString::Format("%02x00", note).ToStdString())
                            .c_str());
    }

    // The server side of the handshake: a dump of the song.
    void answerTempDumps(std::function<void(DL_LIST&)> song = chord) {
        fake.onCommand([song](const std::string& cmd) {
            if (cmd != TEMP_DUMP_COMMAND) return;
            DL_LIST list;
            song(list);
            midiUtils::writeDump("_quorin1_.dmp", &list, 1, 240);
            platform::NamedEvent("EditorEvent").set();
        });
    }

    std::vector<std::string> boxTexts() {
        std::vector<std::string> r;
        for (const guitest::ModalRecord& m : guitest::modalDialogs())
            r.push_back(m.message.utf8_string());
        return r;
    }

    // Print settings that write PostScript into the test's folder.
    void printToFile() {
        wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
        printData.GetPrintData().SetFilename(dir + "/printed.ps");
        printData.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
        printData.SetFromPage(1);
        printData.SetToPage(1);
        win->printDialogData = &printData;
    }

    wxPrintDialogData printData;
};

TEST_F(WindowScoreTest, EachNoteEditorCommandOpensAFrameOfItsOwn) {
    answerTempDumps();
    menu(ID_NOTE_EDITOR);
    auto frames = noteEditors();
    ASSERT_EQ(frames.size(), 1u);
    NoteEditor* first = frames[0];
    EXPECT_EQ(win->pEditor, first);
    EXPECT_EQ(first->division, 240);
    EXPECT_EQ(first->pList->size(), 6);

    menu(ID_NOTE_EDITOR);
    frames = noteEditors();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(win->pEditor, first);
    EXPECT_EQ(win->pEditor->pList->size(), 6);
    EXPECT_NE(win->pEditor->pList, first->pList);
    EXPECT_EQ(fake.take(), (Commands{TEMP_DUMP_COMMAND, TEMP_DUMP_COMMAND}));
    EXPECT_TRUE(boxTexts().empty());
    // The window traces nothing, so neither does the frame.
    EXPECT_EQ(first->pTrace, nullptr);
    EXPECT_FALSE(testutil::fileExists("NoteEditor.log"));
}

// A play greys both items; their handlers, called past the menu, refuse.
TEST_F(WindowScoreTest, RefusedWhilePlaying) {
    answerTempDumps();
    printToFile();
    press(win->playButton);
    ASSERT_EQ(win->playerState, PLAYER_PLAYING);
    sent();
    for (int id : {ID_NOTE_EDITOR, ID_PRINT}) {
        guitest::clearModalDialogs();
        callHandlerOfGreyedItem(id);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{win->msg(114).utf8_string()}) << id;
    }
    EXPECT_TRUE(noteEditors().empty());
    EXPECT_FALSE(testutil::fileExists(dir + "/printed.ps"));
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(WindowScoreTest, AHandshakeTimeOutOpensAndPrintsNothing) {
    printToFile();
    win->tempDumpTimeoutMs = 30;
    // An old dump must not be shown instead.
    testutil::writeFile("_quorin1_.dmp",
                        "filename=x\r\nformat=1\r\nno_tracks=1\r\ndivision=240\r\n");
    for (int id : {ID_NOTE_EDITOR, ID_PRINT}) {
        guitest::clearModalDialogs();
        menu(id);
        auto boxes = boxTexts();
        ASSERT_EQ(boxes.size(), 1u) << id;
        EXPECT_NE(boxes[0].find("did not write"), std::string::npos) << id;
    }
    EXPECT_TRUE(noteEditors().empty());
    EXPECT_FALSE(testutil::fileExists(dir + "/printed.ps"));
    EXPECT_EQ(fake.take(), (Commands{TEMP_DUMP_COMMAND, TEMP_DUMP_COMMAND}));
}

TEST_F(WindowScoreTest, PrintingCancelledPrintsNothing) {
    answerTempDumps();
    printToFile();
    guitest::setModalAnswer(wxID_CANCEL);
    menu(ID_PRINT);
    auto dialogs = guitest::modalDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].className, "wxGenericPrintDialog");
    EXPECT_FALSE(testutil::fileExists(dir + "/printed.ps"));
    EXPECT_EQ(wxPrinter::GetLastError(), wxPRINTER_CANCELLED);
}

TEST_F(WindowScoreTest, AFailedPrintSaysSo) {
    answerTempDumps();
    printToFile();
    printData.GetPrintData().SetFilename(dir + "/missing/printed.ps");
    menu(ID_PRINT);
    auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2u);  // the print dialog, then the error
    EXPECT_EQ(boxes[1], "ERROR: the score could not be printed");
    EXPECT_EQ(wxPrinter::GetLastError(), wxPRINTER_ERROR);
}

// A title wider than the page is printed from the left margin, its middle
// left out so that the song's file name stays.
TEST_F(WindowScoreTest, PrintingPutsTheWindowsTitleOnThePage) {
    answerTempDumps();
    printToFile();
    win->setTopFrameTitle("/music/" + wxString(300, 'n') + "/chord.mid");
    menu(ID_PRINT);
    ASSERT_TRUE(testutil::fileExists(dir + "/printed.ps"));
    std::string ps = testutil::readFile(dir + "/printed.ps");
    std::string title = win->GetTitle().utf8_string();
    ASSERT_GT(title.size(), 300u);
    EXPECT_EQ(ps.find(title), std::string::npos);
    // PostScript strings escape only brackets and backslashes; the title has none.
    size_t start = ps.find("(Quorin Player:/music/n");
    ASSERT_NE(start, std::string::npos);
    size_t end = ps.find(')', start);
    ASSERT_NE(end, std::string::npos);
    std::string printed = ps.substr(start + 1, end - start - 1);
    EXPECT_EQ(printed.substr(printed.size() - 10), "/chord.mid") << printed;
    EXPECT_NE(printed.find("n...n"), std::string::npos) << printed;
    EXPECT_EQ(fake.take(), Commands{TEMP_DUMP_COMMAND});
}

TEST_F(WindowScoreTest, QuittingClosesTheScoreWindows) {
    enum How { MENU, CLOSE_BOX, SESSION_END };
    for (How how : {MENU, CLOSE_BOX, SESSION_END}) {
        SCOPED_TRACE(how);
        if (win == nullptr) {
            ASSERT_NO_FATAL_FAILURE(openWindow());
            ASSERT_NO_FATAL_FAILURE(loadSong());
        }
        answerTempDumps();
        for (int i = 0; i < 3; ++i) menu(ID_NOTE_EDITOR);
        auto frames = noteEditors();
        ASSERT_EQ(frames.size(), 3u);
        // One the user closed already.
        frames[1]->Close();
        guitest::setModalAnswer(wxID_YES);
        MidiWin* closing = win;
        if (how == MENU) menu(ID_QUIT);
        if (how == CLOSE_BOX) closing->Close();
        if (how == SESSION_END) closing->Close(true);
        win = nullptr;
        // Every frame and the window itself go: nothing keeps the program.
        EXPECT_TRUE(guitest::runUntil([&] {
            wxTheApp->ProcessIdle();
            return noteEditorWindows() == 0 && wxTopLevelWindows.Find(closing) == nullptr;
        }));
        EXPECT_TRUE(noteEditors().empty());
        fake.onCommand(nullptr);
    }
}

// Set for the run of TheNoteEditorShowsEveryHeadItLaysOut under a window
// manager (below): the frame must then have decorations.
const char* const MANAGED_ENV = "QUORIN_TEST_WINDOW_MANAGER";

// The lowest head of the frame's score on the screen is dark in a picture
// of the whole screen, taken until one shows it.
bool headShownOnScreen(const wxPoint& centre, const std::string& dir) {
    if (std::system("command -v import >/dev/null") != 0) return true;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    const std::string shot = dir + "/screen.png";
    auto shown = [&] {
        guitest::flush();
        if (std::system(("import -window root '" + shot + "' 2>/dev/null").c_str()) != 0) {
            return false;
        }
        wxImage img;
        if (!img.LoadFile(shot, wxBITMAP_TYPE_PNG) || !img.GetSize().IsFullySpecified()) {
            return false;
        }
        return centre.x >= 0 && centre.y >= 0 && centre.x < img.GetWidth() &&
               centre.y < img.GetHeight() && img.GetRed(centre.x, centre.y) < 128 &&
               img.GetGreen(centre.x, centre.y) < 128 && img.GetBlue(centre.x, centre.y) < 128;
    };
    return testutil::waitUntil([&] {
        if (shown()) return true;
        wxMilliSleep(100);
        return false;
    });
}

// Six melodies, one staff each, then a bass line down to the note on the
// seventh staff: G2 reaches into the strip that a window manager's title
// bar takes from the frame's 500 pixels, E3 just fits above it.
TEST_F(WindowScoreTest, TheNoteEditorShowsEveryHeadItLaysOut) {
    const bool managed = std::getenv(MANAGED_ENV) != nullptr;
    // Nothing of the main window covers the frame.
    win->Hide();
    for (unsigned lowest : {43u, 52u}) {
        SCOPED_TRACE(lowest);
        answerTempDumps([lowest](DL_LIST& list) {
            scoretest::Song song(&list);
            for (unsigned c = 0; c <= 6; ++c)
                for (unsigned i = 0; i < 13; ++i)
                    song.note(i * 240, 230, c < 6 ? 60 + i % 12 : lowest + i, c, 1 + i / 4);
            song.sort();
        });
        menu(ID_NOTE_EDITOR);
        NoteEditor* f = win->pEditor;
        ASSERT_NE(f, nullptr);
        f->Raise();
        ASSERT_TRUE(guitest::runUntil([f] { return f->pgm != nullptr; }))
            << "the score window was never painted";
        if (managed) {
            // The size of the manager's decorations may come after the frame shows.
            EXPECT_TRUE(guitest::runUntil([f] { return f->GetSize() != f->GetClientSize(); }))
                << "no decorations: no window manager";
        }
        // What the frame shows, and the score window's client area, on the screen.
        wxRect shown(f->ClientToScreen(wxPoint(0, 0)), f->GetClientSize());
        wxRect area(f->pw1->ClientToScreen(wxPoint(0, 0)), f->pw1->GetClientSize());
        EXPECT_TRUE(shown.Contains(area)) << "the score window ends at " << area.GetBottom()
                                          << ", the frame's client area at " << shown.GetBottom();
        EXPECT_EQ(f->pgm->pContext->size, area.GetSize());
        int notes = 0;
        wxRect lowestHead;
        for (const ScoreItem& it : f->pgm->getItems()) {
            if (it.kind != ScoreItem::NOTE) continue;
            ++notes;
            int y = f->pgm->systems[it.staff]->yp + 4 * MusSystem::getYOffset(it.number) - 8;
            wxRect head(area.x + it.xp, area.y + y, 10, 8);
            EXPECT_TRUE(shown.Contains(head)) << "note " << it.number << " at " << head.y;
            if (head.y >= lowestHead.y) lowestHead = head;
        }
        ASSERT_GE(notes, 6 * 13);
        // The bass line's staff is placed where its heads show, and only there.
        bool bass = notes > 6 * 13;
        EXPECT_EQ(bass, area.height >= 397 + 4 * MusSystem::getYOffset(lowest));
        if (managed) {
            wxPoint centre = lowestHead.GetPosition() + wxPoint(5, 4);
            EXPECT_TRUE(headShownOnScreen(centre, dir)) << "at " << centre.y;
        }
        f->Destroy();
        guitest::flush();
    }
}

// TheNoteEditorShowsEveryHeadItLaysOut once more, in a process of its own on
// a display that openbox manages: the frame's decorations take their room
// from its 600 x 500 pixels.
TEST(WindowScoreManagedTest, TheNoteEditorShowsEveryHeadItLaysOutUnderOpenbox) {
    if (std::system("command -v Xvfb >/dev/null && command -v openbox >/dev/null") != 0) {
        GTEST_SKIP() << "needs Xvfb and openbox";
    }
    guitest::ManagedDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.managing) << "openbox did not start, status " << display.managerStatus;
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir = testutil::makeTempDir("quorin-score-wm");
    std::string out = dir + "/run.txt";
    std::string cmd = "DISPLAY=" + display.name + " " + MANAGED_ENV + "=1 '" + exe +
                      "' --gtest_filter=WindowScoreTest.TheNoteEditorShowsEveryHeadItLaysOut >'" +
                      out + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string text = testutil::fileExists(out) ? testutil::readFile(out) : "";
    testutil::removeTree(dir);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
    EXPECT_EQ(text.find("SKIPPED"), std::string::npos) << text;
}

}  // namespace
