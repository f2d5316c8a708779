// The window's event editor and event creator against a stand-in command
// server: the temporary-dump handshake, the dialogs' ends, and the commands
// that load what they wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clsocket.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "dialogs/CreateEventsDialog.h"
#include "dialogs/EventEditorDialog.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "platform/midi_out.h"
#include "platform/named_event.h"
#include "platform/text.h"
#include "tests/app/edit_window.h"
#include "tests/app/server_window.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"
#include "tests/engine/song_lines.h"

namespace {

using guitest::click;
using guitest::Commands;
using guitest::Drive;
using guitest::End;
using guitest::endDialog;
using guitest::ExpectBox;
using testutil::eventLine;
using Lines = std::vector<std::string>;

const Lines kSong = {eventLine(0, 1, "ff510307a120"), eventLine(0, 2, "903c50"),
                     eventLine(236, 3, "803c00"), eventLine(960, 4, "ff2f00")};

// Reads a dump file through midiUtils::readDump and returns each list element's text in list
// order, so tests can compare whole dumps as lines; the division and track count it also reads are
// discarded.
Lines dumpLines(const std::string& path) {
    DL_LIST list;
    int division = 0, tracks = 0;
    midiUtils::readDump(path.c_str(), &list, &division, &tracks);
    Lines out;
    for (DL_ELEMENT* p = list.get_start(); p != nullptr; p = p->get_next())
        out.push_back(p->content);
    return out;
}

// Appends each line in order and writes them as a dump with 1 and 240 as the two numeric
// arguments. The ASSERT returns only from this helper, so a failed write marks the test failed
// while the caller goes on.
void writeDump(const std::string& path, const Lines& lines) {
    DL_LIST list;
    for (const std::string& l : lines) list.append(l.c_str());
    ASSERT_EQ(midiUtils::writeDump(path.c_str(), &list, 1, 240), 0);
}

// The exact handshake command the window sends to ask the server for the song's temporary dump;
// every `sent()` check starts from it when a handshake happens.
const char* const kTempDump = "TEMP_DUMP=./_quorin1_.dmp";

class WindowEditor : public guitest::WindowTest {
protected:
    WindowEditor() : WindowTest("quorin-editor") {}

    // A skipped or already failed base set-up ends here. `ASSERT_NO_FATAL_FAILURE` stops at the
    // first failing step, so `loadSong` runs only on a window that opened.
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
    }

    // Clearing the command handler first means no test's lambda, which may capture `this`, can
    // still answer while the window and server are torn down.
    void TearDown() override {
        fake.onCommand(nullptr);
        WindowTest::TearDown();
    }

    // The song the set-up loaded.
    wxString song() const { return wxString::FromUTF8(dir + "/song.mid"); }

    // The server answers TEMP_DUMP as the command server does; write gives
    // the file it leaves (nothing written when it returns false).
    void serveTempDumps(std::function<bool(const std::string&)> write) {
        // Commands without the TEMP_DUMP= prefix are ignored. For the rest, the file name after
        // the prefix goes to `write`; for kTempDump that is "./_quorin1_.dmp". `write`'s result is
        // not looked at here, and "EditorEvent" is set in every case. So a handshake whose writer
        // wrote nothing still ends through the signal, not through the time-out.
        fake.onCommand([write](const std::string& cmd) {
            const std::string prefix = "TEMP_DUMP=";
            if (cmd.compare(0, prefix.size(), prefix) != 0) return;
            write(cmd.substr(prefix.size()));
            platform::NamedEvent("EditorEvent").set();
        });
    }
    // Every handshake is answered with a dump of kSong.
    void serveSong() {
        serveTempDumps([](const std::string& name) {
            writeDump(name, kSong);
            return true;
        });
    }
};

// With kSong loaded, the editor's hex box starts on kSong[1]. Typing 64 for N gives hex 40, which
// replaces 3c in both the note-on (903c50 to 904050) and its note-off (803c00 to 804000). OK then
// loads the written _quorin2_.dmp with FILE, NOTRACKS and MEASURE. The window keeps the song's
// name and title, and writes no editor log because logging is off.
TEST_F(WindowEditor, EditorOkLoadsTheEditedSongUnderTheSameName) {
    serveSong();
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[1]);
                      d->pTextBoxN->SetValue("64");
                      click(d, EDITOR_ID_MODIFY);
                      return endDialog(d, End::Ok);
                  }));
    EXPECT_EQ(sent(), (Commands{kTempDump, "FILE=_quorin2_.dmp", "NOTRACKS", "MEASURE"}));
    // The note's end takes the new pitch too.
    EXPECT_EQ(dumpLines("_quorin2_.dmp"),
              (Lines{kSong[0], eventLine(0, 2, "904050"), eventLine(236, 3, "804000"), kSong[3]}));
    EXPECT_EQ(win->fileName, song());
    EXPECT_EQ(win->GetTitle(), "Quorin Player:" + song());
    EXPECT_FALSE(testutil::fileExists("eventeditor.log"));
}

// A velocity that is no number is refused with a box, as one out of range
// is; the line keeps its velocity until a number is typed.
TEST_F(WindowEditor, EditorRefusesAVelocityThatIsNoNumber) {
    // The refused modify must leave the typed "12x" in the box. The next modify with 100 is stored
    // as hex 64, giving 903c64 while the velocity byte was 50 before.
    serveSong();
    wxString box;
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      d->pTextBoxV->SetValue("12x");
                      click(d, EDITOR_ID_MODIFY);
                      EXPECT_EQ(d->pTextBoxV->GetValue(), "12x");
                      d->pTextBoxV->SetValue("100");
                      click(d, EDITOR_ID_MODIFY);
                      return endDialog(d, End::Ok);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, "Error: velocity must be numeric");
    EXPECT_EQ(sent(), (Commands{kTempDump, "FILE=_quorin2_.dmp", "NOTRACKS", "MEASURE"}));
    EXPECT_EQ(dumpLines("_quorin2_.dmp"),
              (Lines{kSong[0], eventLine(0, 2, "903c64"), kSong[2], kSong[3]}));
}

// With the window's logging on, the editor gets a trace object. Its log is read after logging is
// turned off again, and must show that the cancel handler ran.
TEST_F(WindowEditor, EditorTracesWhileTheWindowTraces) {
    serveSong();
    win->setLogging(1);
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_NE(d->pTrace, nullptr);
                      return endDialog(d, End::Cancel);
                  }));
    win->setLogging(0);
    std::string log = testutil::readFile("eventeditor.log");
    EXPECT_NE(log.find("entering onButtonCancel()"), std::string::npos) << log;
}

// Each pass must show just the handshake: `sent()` is taken afresh on each pass, and neither
// ending writes a result or sends FILE. Afterwards no dialog is left open.
TEST_F(WindowEditor, EditorCancelAndCloseBoxLoadNothing) {
    serveSong();
    std::function<int(EventEditorDialog*)> ends[] = {
        [](EventEditorDialog* d) { return endDialog(d, End::Cancel); },
        [](EventEditorDialog* d) { return endDialog(d, End::CloseBox); }};
    for (const auto& end : ends) {
        wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>(end));
        EXPECT_EQ(sent(), Commands{kTempDump});
    }
    EXPECT_FALSE(testutil::fileExists("_quorin2_.dmp"));
    EXPECT_TRUE(guitest::modalDialogs().empty());
}

// A folder under the result's name makes the editor's write fail. The first OK must leave the
// dialog open (kStillOpen) and show the write error, and only Cancel ends it. No FILE command
// follows.
TEST_F(WindowEditor, EditorResultThatCannotBeWrittenKeepsTheEditorOpenAndIsNotLoaded) {
    serveSong();
    ASSERT_EQ(mkdir("_quorin2_.dmp", 0700), 0);
    wxString box;
    int okCode = 0;
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>([&](EventEditorDialog* d) {
                      okCode = endDialog(d, End::Ok);
                      return endDialog(d, End::Cancel);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(okCode, guitest::kStillOpen);
    EXPECT_EQ(box, "ERROR:cannot create dump file: _quorin2_.dmp (Is a directory)");
    EXPECT_EQ(sent(), Commands{kTempDump});
}

TEST_F(WindowEditor, HandshakeRefusedByTheServerShowsItsErrorAtOnce) {
    // The server refuses the dump and never signals; the wait must not last
    // until a time-out.
    win->tempDumpTimeoutMs = 600000;
    struct Case {
        const char* reply;
        const char* box;
    } cases[] = {
        {"ERROR=temp file could not be dumped (Is a directory)",
         "ERROR: the server could not write the song's temporary dump: temp file could not be "
         "dumped (Is a directory)"},
        {"ERROR=temp file could not be dumped (a=b)",
         "ERROR: the server could not write the song's temporary dump: temp file could not be "
         "dumped (a=b)"},
        {"ERROR=No MIDI file available",
         "ERROR: the server could not write the song's temporary dump: No MIDI file available"},
    };
    // The box shows the reply's text after "ERROR=" unchanged behind a fixed prefix. In the
    // "(a=b)" case, "ERROR=temp file could not be dumped (a=b)" keeps its own '=', so the split is
    // made only at the first one.
    for (const Case& c : cases) {
        std::string reply = c.reply;
        // This handler answers only the exact handshake command and never sets the event, so the
        // reply alone must end the wait.
        fake.onCommand([this, reply](const std::string& cmd) {
            if (cmd == kTempDump) fake.reply(reply);
        });
        guitest::clearModalDialogs();
        menu(ID_EVENT_EDITOR);
        std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
        ASSERT_EQ(shown.size(), 1u) << c.reply;
        EXPECT_EQ(shown[0].message, c.box);
        EXPECT_EQ(sent(), Commands{kTempDump});
    }

    // A refusal that came while no handshake waited does not end the next
    // one, nor does another command's error during the wait.
    win->textMsgs->Clear();
    // An unasked refusal is sent while nothing waits. runUntil holds until the window has shown it
    // in its message box, so it has been read before the next handshake starts.
    fake.reply("ERROR=temp file could not be dumped (Is a directory)");
    ASSERT_TRUE(guitest::runUntil([&] { return !win->textMsgs->GetValue().empty(); }));
    // During this handshake the server first sends another command's error, then writes the dump
    // and signals. The editor opening on kSong[1] shows that neither that error nor the earlier
    // refusal ended the wait.
    fake.onCommand([this](const std::string& cmd) {
        if (cmd != kTempDump) return;
        fake.reply("ERROR=Wrong MIDI file format");
        // The window's receiver takes it during the wait.
        testutil::waitUntil([this] {
            return testutil::unreadOnConnection(fake.server.getRWSocket(), win->psock->handle) == 0;
        });
        // Skips the ten characters of "TEMP_DUMP=", so "TEMP_DUMP=./_quorin1_.dmp" gives
        // "./_quorin1_.dmp".
        writeDump(cmd.substr(10), kSong);
        platform::NamedEvent("EditorEvent").set();
    });
    guitest::clearModalDialogs();
    wxTEST_DIALOG(menu(ID_EVENT_EDITOR), Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[1]);
                      return endDialog(d, End::Cancel);
                  }));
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

// The two cases are a writer that writes nothing and one that leaves an empty file. Both must end
// in the same open error, so an empty dump counts as unreadable.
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
        EXPECT_EQ(shown[0].message, "ERROR: cannot open temp. input file=./_quorin1_.dmp")
            << c.name;
        EXPECT_EQ(sent(), Commands{kTempDump}) << c.name;
    }
}

// Called directly, this overload opens the editor on the dump already at _quorin1_.dmp without any
// handshake, so OK sends only the load commands. With no path, a box is shown and nothing is sent.
TEST_F(WindowEditor, StartEventEditorWithoutHandshakeOrPath) {
    writeDump("_quorin1_.dmp", kSong);
    wxCommandEvent event;
    wxTEST_DIALOG(win->startEventEditor(event), Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      return endDialog(d, End::Ok);
                  }));
    EXPECT_EQ(sent(), (Commands{"FILE=_quorin2_.dmp", "NOTRACKS", "MEASURE"}));

    win->startEventEditor(wxString());
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message,
              "ERROR: cannot open event editor(event dump not available)");
    EXPECT_EQ(sent(), Commands{});
}

// Both replace the song: refused while a play is under way, paused too; after
// a play has stopped the creator opens again. The creator's item stays
// enabled and its handler refuses; the play greys the editor's item, whose
// handler, called past the menu, refuses as well.
TEST_F(WindowEditor, EditorAndCreatorAreRefusedWhileAPlayIsUnderWay) {
    // Rows run in order, and each button press acts on the state the row before left. Idle; Play
    // gives playing; Pause gives paused; Pause again gives resumed; Play gives stopped.
    const struct {
        int button;  // pressed first, 0 for none
        int state;
        bool refused;
    } rows[] = {{0, PLAYER_IDLE, false},
                {ID_PLAY_BUTTON, PLAYER_PLAYING, true},
                {ID_PAUSE_BUTTON, PLAYER_PAUSED, true},
                {ID_PAUSE_BUTTON, PLAYER_RESUMED, true},
                {ID_PLAY_BUTTON, PLAYER_STOPPED, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        if (row.button != 0) press(row.button);
        ASSERT_EQ(win->playerState, row.state);
        // Drops the commands the button press sent, so the check below sees only what the refusal
        // or the creator sent.
        sent();
        if (row.refused) {
            for (int id : {ID_EVENT_EDITOR, ID_CREATE_EVENTS}) {
                guitest::clearModalDialogs();
                if (id == ID_EVENT_EDITOR) {
                    // The play greys the editor's menu item, so its handler is called past the
                    // menu to prove it refuses on its own.
                    callHandlerOfGreyedItem(id);
                } else {
                    menu(id);
                }
                ASSERT_EQ(guitest::modalDialogs().size(), 1u) << id;
                EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(114)) << id;
                EXPECT_EQ(guitest::modalDialogs()[0].caption, win->msg(113)) << id;
            }
        } else {
            // When not refused, the creator opens, and cancelling it leaves song, state and
            // commands untouched.
            bool opened = false;
            wxTEST_DIALOG(menu(ID_CREATE_EVENTS),
                          Drive<CreateEventsDialog>([&opened](CreateEventsDialog* d) {
                              opened = true;
                              return endDialog(d, End::Cancel);
                          }));
            EXPECT_TRUE(opened);
        }
        EXPECT_EQ(sent(), Commands{});
        EXPECT_EQ(win->fileName, song());
        EXPECT_EQ(win->playerState, row.state);
    }
}

TEST_F(WindowEditor, CreatorOkLoadsTheNewSongAtVolume40) {
    // Transpose and channel use are set away from their defaults first, to show that loading the
    // created song resets them.
    win->transposeCtl->SetValue("5");
    win->channelUse->SetValue("0100000000000000");
    wxTEST_DIALOG(menu(ID_CREATE_EVENTS), Drive<CreateEventsDialog>([](CreateEventsDialog* d) {
                      click(d, CREATOR_ID_NEXT);
                      d->pComboBoxNote->SetValue("g");
                      return endDialog(d, End::Ok);
                  }));
    // NOBARS follows the three load commands only for the creator's dump, not the editor's. The
    // window takes the dump's bare name as its file name and title, and sets both volume controls
    // to 40.
    EXPECT_EQ(sent(), (Commands{"FILE=_quorin7_.dmp", "NOTRACKS", "MEASURE", "NOBARS"}));
    EXPECT_EQ(
        dumpLines("_quorin7_.dmp"),
        (Lines{"00000000 00000 0001 01 010000 903c4b", "00000236 00001 0001 01 010000 803c4b",
               "00000240 00002 0001 02 010000 90434b", "00000476 00003 0001 02 010000 80434b"}));
    EXPECT_EQ(win->fileName, "_quorin7_.dmp");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:_quorin7_.dmp");
    EXPECT_EQ(win->spinButton->GetValue(), 40);
    EXPECT_EQ(win->volumeGauge->GetValue(), 40);
    // A new song: the fields of the song before do not apply to it.
    EXPECT_EQ(win->transposeCtl->GetValue(), "0");
    EXPECT_EQ(win->channelUse->GetValue(), "0000000000000000");
    // The created song keeps its settings under its own name.
    win->loadNow("next.mid");
    EXPECT_TRUE(testutil::fileExists("_quorin7_.int"));
}

TEST_F(WindowEditor, CreatorThatEndsWithoutASongLoadsNothing) {
    // Cancel and the close box end quietly; only a failed write is an error.
    wxString question, writeBox, box;
    wxTEST_DIALOG(menu(ID_CREATE_EVENTS), Drive<CreateEventsDialog>([](CreateEventsDialog* d) {
                      return endDialog(d, End::Cancel);
                  }));
    wxTEST_DIALOG(menu(ID_CREATE_EVENTS), Drive<CreateEventsDialog>([](CreateEventsDialog* d) {
                      return endDialog(d, End::CloseBox);
                  }));
    // After Next, Cancel asks the discard question; answering Yes ends quietly. The question is
    // the creator's own text, not the window's message 100.
    wxTEST_DIALOG(menu(ID_CREATE_EVENTS), Drive<CreateEventsDialog>([](CreateEventsDialog* d) {
                      click(d, CREATOR_ID_NEXT);
                      return endDialog(d, End::Cancel);
                  }),
                  ExpectBox(&question, wxID_YES));
    EXPECT_EQ(question, CREATOR_DISCARD_QUESTION);
    EXPECT_NE(question, win->msg(100));
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(win->fileName, song());

    wxTEST_DIALOG(menu(ID_CREATE_EVENTS), Drive<CreateEventsDialog>([](CreateEventsDialog* d) {
                      // The folder is made inside the dialog, before OK, so the creator's write
                      // fails. That gives two boxes in order: the write error, then the window's
                      // "cannot create events". No load follows.
                      mkdir("_quorin7_.dmp", 0700);
                      return endDialog(d, End::Ok);
                  }),
                  ExpectBox(&writeBox), ExpectBox(&box));
    EXPECT_EQ(writeBox, "ERROR:cannot create dump file: _quorin7_.dmp");
    EXPECT_EQ(box, "ERROR: cannot create events");
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(win->fileName, song());
}

// The handshake and the editor's write-back against the program's own
// command server in this process.
class WindowEditorOnTheServer : public guitest::ServerWindowTest {
protected:
    // Needs a display; the window is opened against the program's own command server in this
    // process.
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-editor-server"));
    }
};

TEST_F(WindowEditorOnTheServer, EditedSongReachesTheServerAndRefusalsAreShownAtOnce) {
    // The song is loaded into the server through the load-dump menu item, and the server must then
    // hold exactly kSong.
    writeDump("song.dmp", kSong);
    ASSERT_NO_FATAL_FAILURE(loadThroughMenu(dir + "/song.dmp", ID_LOAD_DUMP));
    ASSERT_EQ(serverLines(), kSong);

    // The editor's result cannot be written at first: the editor stays open
    // with its edit, and OK writes it once the folder is gone.
    ASSERT_EQ(mkdir("_quorin2_.dmp", 0700), 0);
    wxString box;
    wxTEST_DIALOG(guitest::chooseMenu(win, ID_EVENT_EDITOR),
                  Drive<EventEditorDialog>([](EventEditorDialog* d) {
                      EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[1]);
                      d->pTextBoxN->SetValue("64");
                      click(d, EDITOR_ID_MODIFY);
                      // The first OK fails on the folder and leaves the dialog open with the edit.
                      // Removing the folder lets the second OK write and load it.
                      EXPECT_EQ(endDialog(d, End::Ok), guitest::kStillOpen);
                      EXPECT_EQ(rmdir("_quorin2_.dmp"), 0);
                      return endDialog(d, End::Ok);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, "ERROR:cannot create dump file: _quorin2_.dmp (Is a directory)");
    // Waits until the window has no load pending, so the server holds the edited song before its
    // lines are compared.
    ASSERT_TRUE(guitest::runUntil([&] { return win->pendingLoad.empty(); }));
    EXPECT_EQ(serverLines(),
              (Lines{kSong[0], eventLine(0, 2, "904050"), eventLine(236, 3, "804000"), kSong[3]}));

    // The server cannot write the temporary dump: a folder that holds a file
    // takes its name. Its error is shown, not a time-out.
    ASSERT_EQ(unlink("_quorin1_.dmp"), 0);
    ASSERT_EQ(mkdir("_quorin1_.dmp", 0700), 0);
    testutil::writeFile("_quorin1_.dmp/keep", "x");
    guitest::clearModalDialogs();
    guitest::chooseMenu(win, ID_EVENT_EDITOR);
    std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message,
              "ERROR: the server could not write the song's temporary dump: temp file could not "
              "be dumped (Is a directory)");
}

}  // namespace
