// The window's event editor and event creator against a stand-in command
// server: the temporary-dump handshake, the dialogs' ends, and the commands
// that load what they wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/spinbutt.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "dialogs/CreateEventsDialog.h"
#include "dialogs/EventEditorDialog.h"
#include "engine/midiutils.h"
#include "platform/midi_out.h"
#include "platform/named_event.h"
#include "platform/text.h"
#include "tests/app/fake_server.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/common/test_util.h"
#include "tests/engine/song_lines.h"

namespace {

using guitest::Commands;
using guitest::FakeServer;
using testutil::eventLine;
using Lines = std::vector<std::string>;

// The dialog D shown by the window: act runs in place of the user and gives
// the code the dialog ends with.
template <class D>
class ExpectDialog : public wxExpectModalBase<D, ExpectDialog<D>> {
public:
    explicit ExpectDialog(std::function<int(D*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(D* dlg) const override { return act_(dlg); }

private:
    std::function<int(D*)> act_;
};

// Presses the button with id as the user would; the code it leaves.
template <class D>
int press(D* dlg, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    dlg->GetEventHandler()->ProcessEvent(event);
    return dlg->GetReturnCode();
}

template <class D>
int closeBox(D* dlg) {
    dlg->Close();
    return dlg->GetReturnCode();
}

class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(wxString* text, int answer = wxID_OK) : text_(text), answer_(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *text_ = dlg->GetMessage();
        return answer_;
    }

private:
    wxString* text_;
    int answer_;
};

const Lines kSong = {eventLine(0, 1, "ff510307a120"), eventLine(0, 2, "903c50"),
                     eventLine(236, 3, "803c00"), eventLine(960, 4, "ff2f00")};

Lines dumpLines(const std::string& path) {
    DL_LIST list;
    int division = 0, tracks = 0;
    midiUtils::readDump(path.c_str(), &list, &division, &tracks);
    Lines out;
    for (DL_ELEMENT* p = list.get_start(); p != nullptr; p = p->get_next())
        out.push_back(p->content);
    return out;
}

void writeDump(const std::string& path, const Lines& lines) {
    DL_LIST list;
    for (const std::string& l : lines) list.append(l.c_str());
    ASSERT_EQ(midiUtils::writeDump(path.c_str(), &list, 1, 240), 0);
}

const char* const kTempDump = "TEMP_DUMP=.\\_quorin1_.dmp";

class WindowEditor : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(guitest::enterLanguageFolder("quorin-editor", &oldDir, &dir));
        synth = std::make_shared<platform::CaptureDevice>("", true);
        ASSERT_TRUE(platform::setMidiOutOverride(0, synth));
        guitest::clearModalDialogs();
        guitest::setModalAnswer(wxID_OK);
        ASSERT_TRUE(fake.ok);
        win = new MidiWin(&config, fake.port());
        ASSERT_TRUE(fake.waitFor(static_cast<size_t>(platform::midiOutDeviceCount())));
        fake.take();
        win->fileName = "song.mid";
        win->setTopFrameTitle(win->fileName);
    }

    void TearDown() override {
        fake.onCommand(nullptr);
        if (win) {
            win->Destroy();
            guitest::runUntil([this] {
                wxTheApp->ProcessIdle();
                return !wxTheApp->IsScheduledForDestruction(win);
            });
        }
        platform::clearMidiOutOverrides();
        guitest::leaveLanguageFolder(oldDir, dir);
    }

    // The server answers TEMP_DUMP as the command server does; write gives
    // the file it leaves (nothing written when it returns false).
    void serveTempDumps(std::function<bool(const std::string&)> write) {
        fake.onCommand([write](const std::string& cmd) {
            const std::string prefix = "TEMP_DUMP=";
            if (cmd.compare(0, prefix.size(), prefix) != 0) return;
            write(cmd.substr(prefix.size()));
            platform::NamedEvent("EditorEvent").set();
        });
    }
    void serveSong() {
        serveTempDumps([](const std::string& name) {
            writeDump(name, kSong);
            return true;
        });
    }

    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(win);
        win->ProcessWindowEvent(event);
    }

    Commands sent() {
        win->output2Server("MARK");
        Commands c;
        while (c.empty() || c.back() != "MARK") {
            EXPECT_TRUE(fake.waitFor(1));
            Commands part = fake.take();
            c.insert(c.end(), part.begin(), part.end());
        }
        c.pop_back();
        return c;
    }

    std::string oldDir, dir;
    IniFileWx config;
    FakeServer fake;
    MidiWin* win = nullptr;
    std::shared_ptr<platform::CaptureDevice> synth;
};

TEST_F(WindowEditor, EditorOkLoadsTheEditedSongUnderTheSameName) {
    serveSong();
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), ExpectDialog<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[1]);
                      d->pTextBoxN->SetValue("64");
                      press(d, EDITOR_ID_MODIFY);
                      return press(d, PARAM_ID_OK);
                  }));
    EXPECT_EQ(sent(), (Commands{kTempDump, "FILE=_quorin2_.dmp", "NOTRACKS", "MEASURE"}));
    EXPECT_EQ(dumpLines("_quorin2_.dmp"),
              (Lines{kSong[0], eventLine(0, 2, "904050"), kSong[2], kSong[3]}));
    EXPECT_EQ(win->fileName, "song.mid");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:song.mid");
    EXPECT_FALSE(testutil::fileExists("eventeditor.log"));
}

TEST_F(WindowEditor, EditorTracesWhileTheWindowTraces) {
    serveSong();
    win->setLogging(1);
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), ExpectDialog<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_NE(d->pTrace, nullptr);
                      return press(d, PARAM_ID_CANCEL);
                  }));
    win->setLogging(0);
    std::string log = testutil::readFile("eventeditor.log");
    EXPECT_NE(log.find("entering onButtonCancel()"), std::string::npos) << log;
}

TEST_F(WindowEditor, EditorCancelAndCloseBoxLoadNothing) {
    serveSong();
    std::function<int(EventEditorDialog*)> ends[] = {
        [](EventEditorDialog* d) { return press(d, PARAM_ID_CANCEL); },
        [](EventEditorDialog* d) { return closeBox(d); }};
    for (const auto& end : ends) {
        wxTEST_DIALOG(menu(ID_EVENT_EDITOR), ExpectDialog<EventEditorDialog>(end));
        EXPECT_EQ(sent(), Commands{kTempDump});
    }
    EXPECT_FALSE(testutil::fileExists("_quorin2_.dmp"));
    EXPECT_TRUE(guitest::modalDialogs().empty());
}

TEST_F(WindowEditor, EditorResultThatCannotBeWrittenIsNotLoaded) {
    serveSong();
    ASSERT_EQ(mkdir("_quorin2_.dmp", 0700), 0);
    wxString box;
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), ExpectDialog<EventEditorDialog>([](EventEditorDialog* d) {
                      return press(d, PARAM_ID_OK);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, "ERROR:cannot create dump file: _quorin2_.dmp");
    EXPECT_EQ(sent(), Commands{kTempDump});
}

TEST_F(WindowEditor, HandshakeTimeOutShowsABoxAndOpensNothing) {
    // The server never answers; an old dump is there.
    writeDump("_quorin1_.dmp", kSong);
    win->tempDumpTimeoutMs = 50;
    menu(ID_EVENT_EDITOR);
    std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].className, "wxMessageDialog");
    EXPECT_EQ(shown[0].message,
              "ERROR: the server did not write the song's temporary dump in time");
    EXPECT_EQ(sent(), Commands{kTempDump});
    EXPECT_FALSE(testutil::fileExists("_quorin1_.dmp"));
    EXPECT_FALSE(testutil::fileExists("_quorin2_.dmp"));

    // A late signal of that handshake does not release the next one.
    platform::NamedEvent("EditorEvent").set();
    guitest::clearModalDialogs();
    menu(ID_EVENT_EDITOR);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, shown[0].message);
}

TEST_F(WindowEditor, ADumpThatCannotBeReadOpensNoEditor) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"no file", [](const std::string&) { return false; }},
        {"empty file",
         [](const std::string& name) {
             testutil::writeFile(platform::toLocalPath(name), "");
             return true;
         }},
    };
    for (const Case& c : cases) {
        // An old dump is never read in place of the one asked for.
        writeDump("_quorin1_.dmp", kSong);
        serveTempDumps(c.write);
        guitest::clearModalDialogs();
        menu(ID_EVENT_EDITOR);
        std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].message, "ERROR: cannot open temp. input file=.\\_quorin1_.dmp")
            << c.name;
        EXPECT_EQ(sent(), Commands{kTempDump}) << c.name;
    }
}

TEST_F(WindowEditor, StartEventEditorWithoutHandshakeOrPath) {
    writeDump("_quorin1_.dmp", kSong);
    wxCommandEvent event;
    wxTEST_DIALOG(win->startEventEditor(event),
                  ExpectDialog<EventEditorDialog>(
                      [](EventEditorDialog* d) { return press(d, PARAM_ID_OK); }));
    EXPECT_EQ(sent(), (Commands{"FILE=_quorin2_.dmp", "NOTRACKS", "MEASURE"}));

    win->startEventEditor(wxString());
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message,
              "ERROR: cannot open event editor(event dump not available)");
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEditor, EditorAndCreatorAreRefusedWhilePlaying) {
    win->playerState = PLAYER_PLAYING;
    for (int id : {ID_EVENT_EDITOR, ID_CREATE_EVENTS}) {
        guitest::clearModalDialogs();
        menu(id);
        ASSERT_EQ(guitest::modalDialogs().size(), 1u);
        EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(114));
    }
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEditor, CreatorOkLoadsTheNewSongAtVolume40) {
    wxTEST_DIALOG(menu(ID_CREATE_EVENTS),
                  ExpectDialog<CreateEventsDialog>([](CreateEventsDialog* d) {
                      press(d, CREATOR_ID_NEXT);
                      d->pComboBoxNote->SetValue("g");
                      return press(d, PARAM_ID_OK);
                  }));
    EXPECT_EQ(sent(), (Commands{"FILE=_quorin7_.dmp", "NOTRACKS", "MEASURE"}));
    EXPECT_EQ(
        dumpLines("_quorin7_.dmp"),
        (Lines{"00000000 00000 0001 01 010000 903c4b", "00000236 00001 0001 01 010000 803c4b",
               "00000240 00002 0001 02 010000 90434b", "00000476 00003 0001 02 010000 80434b"}));
    EXPECT_EQ(win->fileName, "_quorin7_.dmp");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:_quorin7_.dmp");
    EXPECT_EQ(win->spinButton->GetValue(), 40);
    EXPECT_EQ(win->volumeGauge->GetValue(), 40);
    // The created song keeps its settings under its own name.
    win->loadNow("next.mid");
    EXPECT_TRUE(testutil::fileExists("_quorin7_.int"));
}

TEST_F(WindowEditor, CreatorThatEndsWithoutASongLoadsNothing) {
    struct Case {
        const char* name;
        std::function<int(CreateEventsDialog*)> end;
        bool asks;
    } cases[] = {
        {"cancel", [](CreateEventsDialog* d) { return press(d, PARAM_ID_CANCEL); }, true},
        {"close box", [](CreateEventsDialog* d) { return closeBox(d); }, false},
        {"failed write",
         [](CreateEventsDialog* d) {
             mkdir("_quorin7_.dmp", 0700);
             return press(d, PARAM_ID_OK);
         },
         false},
    };
    for (const Case& c : cases) {
        wxString question, writeBox, box;
        if (c.asks) {
            wxTEST_DIALOG(menu(ID_CREATE_EVENTS), ExpectDialog<CreateEventsDialog>(c.end),
                          ExpectBox(&question, wxID_YES), ExpectBox(&box));
            EXPECT_EQ(question, win->msg(100));
        } else if (std::string(c.name) == "failed write") {
            wxTEST_DIALOG(menu(ID_CREATE_EVENTS), ExpectDialog<CreateEventsDialog>(c.end),
                          ExpectBox(&writeBox), ExpectBox(&box));
            EXPECT_EQ(writeBox, "ERROR:cannot create dump file: _quorin7_.dmp");
        } else {
            wxTEST_DIALOG(menu(ID_CREATE_EVENTS), ExpectDialog<CreateEventsDialog>(c.end),
                          ExpectBox(&box));
        }
        EXPECT_EQ(box, "ERROR: cannot create events") << c.name;
        EXPECT_EQ(sent(), Commands{}) << c.name;
        EXPECT_EQ(win->fileName, "song.mid") << c.name;
    }
}

}  // namespace
