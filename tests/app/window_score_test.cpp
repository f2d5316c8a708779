// The window's score view and printing against a stand-in command server that
// answers TEMP_DUMP by writing a dump: frames opened, commands refused while
// playing, a handshake time-out, printing through the print dialog, and the
// frames closed when the program quits.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/print.h>

#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "platform/named_event.h"
#include "score/noteeditor.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"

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
        win->fileName = "song.mid";
        win->tempDumpTimeoutMs = 5000;
    }

    void TearDown() override {
        fake.onCommand(nullptr);
        for (NoteEditor* f : noteEditors()) f->Destroy();
        if (win != nullptr) win->printDialogData = nullptr;
        WindowTest::TearDown();
        guitest::setModalAnswer(wxID_OK);
    }

    // The server side of the handshake: a dump of a C major chord.
    void answerTempDumps() {
        fake.onCommand([](const std::string& cmd) {
            if (cmd != TEMP_DUMP_COMMAND) return;
            DL_LIST list;
            for (unsigned note : {60u, 64u, 67u})
                list.append((midiUtils::makeEvent(0, 1, 1, 1, 0, 0x90) +
                             wxString::Format("%02x64", note).ToStdString())
                                .c_str());
            for (unsigned note : {60u, 64u, 67u})
                list.append((midiUtils::makeEvent(480, 1, 1, 3, 0, 0x80) +
                             wxString::Format("%02x00", note).ToStdString())
                                .c_str());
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

TEST_F(WindowScoreTest, RefusedWhilePlaying) {
    answerTempDumps();
    printToFile();
    win->playerState = PLAYER_PLAYING;
    for (int id : {ID_NOTE_EDITOR, ID_PRINT}) {
        guitest::clearModalDialogs();
        menu(id);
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

TEST_F(WindowScoreTest, PrintingPutsTheWindowsTitleOnThePage) {
    answerTempDumps();
    printToFile();
    win->setTopFrameTitle("/music/" + wxString(300, 'n') + "/chord.mid");
    menu(ID_PRINT);
    ASSERT_TRUE(testutil::fileExists(dir + "/printed.ps"));
    std::string ps = testutil::readFile(dir + "/printed.ps");
    std::string title = win->GetTitle().utf8_string();
    ASSERT_GT(title.size(), 300u);
    // PostScript strings escape only brackets and backslashes; the title has none.
    EXPECT_NE(ps.find(title), std::string::npos);
    EXPECT_EQ(fake.take(), Commands{TEMP_DUMP_COMMAND});
}

TEST_F(WindowScoreTest, QuittingClosesTheScoreWindows) {
    enum How { MENU, CLOSE_BOX, SESSION_END };
    for (How how : {MENU, CLOSE_BOX, SESSION_END}) {
        SCOPED_TRACE(how);
        if (win == nullptr) {
            ASSERT_NO_FATAL_FAILURE(openWindow());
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

}  // namespace
