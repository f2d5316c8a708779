// The player window's File menu, recent files, song settings files and help
// against a stand-in command server on a loopback port: the commands each
// menu command sends, its boxes, and what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/FileCommands.h"
#include "app/MidiWin.h"
#include "app/SongChanges.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MixParamsDialog.h"
#include "engine/midiutils.h"
#include "tests/app/edit_window.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"

namespace {

using guitest::Commands;
using guitest::ExpectBox;

// A file dialog that returns path (OK) or is cancelled when path is empty;
// it records how the window set the dialog up.
struct FileDialogSeen {
    wxString message, wildcard, directory;
    long style = 0;
};

class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile> {
public:
    ExpectFile(const wxString& path, FileDialogSeen* seen = nullptr, bool vanish = false)
        : path_(path), seen_(seen), vanish_(vanish) {}

protected:
    int OnInvoked(wxFileDialog* dlg) const override {
        if (seen_) {
            seen_->message = dlg->GetMessage();
            seen_->wildcard = dlg->GetWildcard();
            seen_->directory = dlg->GetDirectory();
            seen_->style = dlg->GetWindowStyle();
        }
        if (path_.empty()) return wxID_CANCEL;
        guitest::setChooserPath(dlg, path_);
        // The file goes between the choice and the load.
        if (vanish_) unlink(path_.utf8_str());
        return wxID_OK;
    }

private:
    wxString path_;
    FileDialogSeen* seen_;
    bool vanish_;
};

// The mix dialog ended with code after the user typed bar and beat.
class ExpectMix : public wxExpectModalBase<MixParamsDialog, ExpectMix> {
public:
    ExpectMix(int code, unsigned bar, unsigned beat) : code_(code), bar_(bar), beat_(beat) {}

protected:
    int OnInvoked(MixParamsDialog* dlg) const override {
        dlg->startBar = bar_;
        dlg->startBeat = beat_;
        return code_;
    }

private:
    int code_;
    unsigned bar_, beat_;
};

wxString u8(const std::string& s) { return wxString::FromUTF8(s); }

class WindowFiles : public guitest::WindowTest {
protected:
    WindowFiles() : WindowTest("quorin-files") {}

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        songDir = dir + "/my songs";
        settingsDir = dir + "/settings";
        mkdir(songDir.c_str(), 0700);
        mkdir(settingsDir.c_str(), 0700);
        config.replace("general", "mididir", settingsDir.c_str());
    }

    void TearDown() override {
        if (win) win->closeHelp();
        WindowTest::TearDown();
    }

    std::string song(const std::string& name) {
        std::string path = songDir + "/" + name;
        testutil::writeFile(path, "MThd");
        return path;
    }

    // Loads path through File > Load and waits for the server's answer.
    void load(const std::string& path) {
        wxTEST_DIALOG(menu(ID_LOAD), ExpectFile(u8(path)));
        EXPECT_TRUE(guitest::runUntil([this] { return win->pendingLoad.empty(); }));
    }

    // Imports path through File > MusicXML and answers as the server does.
    void importScore(const std::string& path) {
        wxTEST_DIALOG(menu(ID_MUSICXML), ExpectFile(u8(path)));
        fake.reply("OK=MusicXml=" + path);
        EXPECT_TRUE(guitest::runUntil([&] { return win->fileName == u8(path); }));
    }

    // Closes the window as File > Quit does after the answer Yes.
    void quit() {
        guitest::setModalAnswer(wxID_YES);
        MidiWin* closed = win;
        win = nullptr;
        EXPECT_TRUE(closed->Close());
        guitest::runUntil([closed] {
            wxTheApp->ProcessIdle();
            return !wxTheApp->IsScheduledForDestruction(closed);
        });
    }

    std::string songDir, settingsDir;
};

TEST_F(WindowFiles, LoadSendsThePathWholeAndMakesTheSongCurrent) {
    openWindow();
    std::string path = song("Für Elise.mid");
    FileDialogSeen seen;
    wxTEST_DIALOG(menu(ID_LOAD), ExpectFile(u8(path), &seen));
    EXPECT_EQ(seen.message, win->msg(115));
    EXPECT_EQ(seen.wildcard, win->msg(115) + " (*.mid, *.midi)|*.mid;*.MID;*.midi;*.MIDI");
    EXPECT_EQ(seen.directory, u8(settingsDir));
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_EQ(sent(), (Commands{"FILE=" + path, "NOTRACKS", "MEASURE", "NOBARS"}));
    EXPECT_EQ(win->fileName, u8(path));
    EXPECT_EQ(win->GetTitle(), "Quorin Player:" + u8(path));
    EXPECT_EQ(win->lastDirectory, u8(songDir));
    EXPECT_TRUE(win->playButton->IsEnabled());
    EXPECT_TRUE(win->GetMenuBar()->IsEnabled(ID_SAVE));
    ASSERT_EQ(win->lastFilesLow, ID_RECENT_FILE_FIRST);
    EXPECT_EQ(win->lastFilesHigh, ID_RECENT_FILE_FIRST);
    EXPECT_EQ(win->getRecentFilename(ID_RECENT_FILE_FIRST), u8(path));

    // The next dialog starts where the last file was.
    FileDialogSeen again;
    wxTEST_DIALOG(menu(ID_LOAD_DUMP), ExpectFile("", &again));
    EXPECT_EQ(again.directory, u8(songDir));
    EXPECT_EQ(again.wildcard, win->msg(126) + " (*.dmp)|*.dmp;*.DMP");

    // A path typed into another folder: the next dialog starts there.
    const std::string other = dir + "/other";
    mkdir(other.c_str(), 0700);
    testutil::writeFile(other + "/b.midi", "MThd");
    load(other + "/b.midi");
    FileDialogSeen third;
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile("", &third));
    EXPECT_EQ(third.directory, u8(other));
}

TEST_F(WindowFiles, DialogsStartInTheWorkingDirectoryWithoutSongDirectory) {
    config.erase("general", "mididir");
    openWindow();
    FileDialogSeen seen;
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile("", &seen));
    EXPECT_EQ(seen.directory, "./");
}

TEST_F(WindowFiles, CancelledOrFailedLoadsChangeNothing) {
    openWindow();
    std::string a = song("a.mid");
    load(a);
    sent();
    win->speedCtl->SetValue("80");
    const wxString title = win->GetTitle();
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(win->fileName, u8(a)) << what;
        EXPECT_EQ(win->GetTitle(), title) << what;
        EXPECT_EQ(win->speedCtl->GetValue(), "80") << what;
        EXPECT_TRUE(win->playButton->IsEnabled()) << what;
        EXPECT_EQ(win->lastFilesHigh, ID_RECENT_FILE_FIRST) << what;
    };

    // Cancel in every file dialog: nothing sent, nothing written, nothing changed.
    for (int id : {ID_LOAD, ID_LOAD_DUMP, ID_LOAD_ABC, ID_MUSICXML, ID_MIX_FILES, ID_SAVE,
                   ID_WRITE_LILYPOND, ID_WRITE_MUSICXML}) {
        wxTEST_DIALOG(menu(id), ExpectFile(""));
        EXPECT_TRUE(sent().empty()) << id;
        unchanged("cancel");
    }
    EXPECT_FALSE(testutil::fileExists(settingsDir + "/a.int"));

    // A missing file: message 105 with the path.
    std::string missing = song("gone.mid");
    wxString box;
    wxTEST_DIALOG(menu(ID_LOAD), ExpectFile(u8(missing), nullptr, true), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(105) + u8(missing));
    EXPECT_TRUE(sent().empty());
    unchanged("missing");

    // A file the server refuses: its error shows, the window keeps its song,
    // and the file does not enter the recent files.
    std::string broken = song("broken.mid");
    load(broken);
    EXPECT_EQ(sent(), (Commands{"FILE=" + broken, "NOTRACKS", "MEASURE"}));
    unchanged("refused");
    EXPECT_TRUE(win->textMsgs->GetValue().Contains("Wrong MIDI file format"));

    // Exports change nothing in the window either.
    wxTEST_DIALOG(menu(ID_WRITE_LILYPOND), ExpectFile(u8(songDir + "/a.ly")));
    EXPECT_EQ(sent(), (Commands{"WriteLilypond=" + songDir + "/a.ly"}));
    unchanged("export");
}

TEST_F(WindowFiles, PathsThatCannotTravelAreRefused) {
    openWindow();
    std::string a = song("a.mid");
    load(a);
    sent();
    std::string bad = song("x=y.mid");
    struct Case {
        int id;
        const char* saveAs;  // nullptr: the dialog opens a file
    } cases[] = {{ID_LOAD, nullptr},
                 {ID_LOAD_DUMP, nullptr},
                 {ID_LOAD_ABC, nullptr},
                 {ID_MUSICXML, nullptr},
                 {ID_MIX_FILES, nullptr},
                 {ID_WRITE_LILYPOND, "/new=1.ly"},
                 {ID_WRITE_MUSICXML, "/new=1.xml"},
                 {ID_SAVE, "/new=1.mid"}};
    for (const Case& c : cases) {
        std::string path = c.saveAs ? songDir + c.saveAs : bad;
        wxString box;
        wxTEST_DIALOG(menu(c.id), ExpectFile(u8(path)), ExpectBox(&box));
        wxString text = win->msg(quorinapp::MSG_PATH_REFUSED);
        if (text.empty()) text = quorinapp::TEXT_PATH_REFUSED;
        EXPECT_EQ(box, text + u8(path)) << c.id;
        // The current song stays and nothing goes out.
        EXPECT_EQ(win->fileName, u8(a)) << c.id;
        EXPECT_EQ(sent(), Commands{}) << c.id;
    }
    EXPECT_FALSE(testutil::fileExists(songDir + "/new=1.mid"));
}

TEST_F(WindowFiles, WithoutServerLoadsAndSavesFail) {
    // Port 0: the server of this process could not open its port.
    win = new MidiWin(&config, 0);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(103));
    std::string a = song("a.mid");
    wxString box;
    wxTEST_DIALOG(menu(ID_LOAD), ExpectFile(u8(a)), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(105) + u8(a));
    EXPECT_TRUE(win->fileName.empty());
    EXPECT_EQ(win->lastFilesLow, -1);

    // Without a song Save is greyed; its handler, called past the menu, finds
    // no server.
    win->fileName = u8(a);
    std::string fresh = songDir + "/new.mid";
    wxTEST_DIALOG(callHandlerOfGreyedItem(ID_SAVE), ExpectFile(u8(fresh)), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(103));
}

TEST_F(WindowFiles, DumpAndABCLoadsStayOutOfTheRecentFiles) {
    openWindow();
    std::string dump = song("take.dmp");
    wxTEST_DIALOG(menu(ID_LOAD_DUMP), ExpectFile(u8(dump)));
    EXPECT_EQ(sent(), (Commands{"FILE=" + dump, "NOTRACKS", "MEASURE", "NOBARS"}));
    std::string abc = song("tune.abc");
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(u8(abc)));
    EXPECT_EQ(sent(), (Commands{"FILE=" + abc, "NOTRACKS", "MEASURE", "NOBARS"}));
    EXPECT_EQ(win->fileName, u8(abc));
    EXPECT_EQ(win->lastFilesLow, -1);
    EXPECT_EQ(win->lastFilesHigh, -2);
}

TEST_F(WindowFiles, SaveOnlyToNewNamesExportsOverwrite) {
    openWindow();
    std::string a = song("a.mid");
    load(a);
    sent();

    wxString box;
    FileDialogSeen seen;
    wxTEST_DIALOG(menu(ID_SAVE), ExpectFile(u8(a), &seen), ExpectBox(&box));
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_EQ(box, win->msg(24) + u8(a));
    EXPECT_TRUE(sent().empty());

    std::string fresh = songDir + "/new song.mid";
    wxTEST_DIALOG(menu(ID_SAVE), ExpectFile(u8(fresh)));
    Commands c = sent();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "WRITE=" + fresh);
    EXPECT_EQ(c.front(), "TEMPO=100");
    EXPECT_EQ(win->fileName, u8(a));

    std::string ly = song("out.ly");
    win->speedCtl->SetValue("80");
    wxTEST_DIALOG(menu(ID_WRITE_LILYPOND), ExpectFile(u8(ly)));
    EXPECT_EQ(sent(), Commands{"WriteLilypond=" + ly});
    // An export leaves the controls as they were.
    EXPECT_TRUE(win->playButton->IsEnabled());
    EXPECT_EQ(win->speedCtl->GetValue(), "80");

    std::string xml = songDir + "/out.xml";
    wxTEST_DIALOG(menu(ID_WRITE_MUSICXML), ExpectFile(u8(xml)));
    EXPECT_EQ(sent(), Commands{"WriteMusicXML=" + xml});
    wxTEST_DIALOG(menu(ID_WRITE_MUSICXML), ExpectFile(""));
    EXPECT_TRUE(sent().empty());
}

// A name typed without the dialog's extension gets it, so the file shows in
// the load dialogs; an existing file under the full name is still refused.
TEST_F(WindowFiles, SaveAndExportDialogsAddTheirExtension) {
    openWindow();
    std::string a = song("a.mid");
    load(a);
    sent();
    struct Case {
        int id;
        const char* typed;
        const char* command;
        const char* written;
    } cases[] = {
        {ID_SAVE, "new song", "WRITE=", "new song.mid"},
        {ID_SAVE, "other.MID", "WRITE=", "other.MID"},
        {ID_WRITE_LILYPOND, "score", "WriteLilypond=", "score.ly"},
        {ID_WRITE_MUSICXML, "score", "WriteMusicXML=", "score.xml"},
        {ID_WRITE_MUSICXML, "v2.score", "WriteMusicXML=", "v2.score.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(menu(c.id), ExpectFile(u8(songDir + "/" + c.typed)));
        Commands commands = sent();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), c.command + songDir + "/" + c.written);
    }
    wxString box;
    wxTEST_DIALOG(menu(ID_SAVE), ExpectFile(u8(songDir + "/a")), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(24) + u8(a));
    EXPECT_TRUE(sent().empty());
}

// Every command that replaces a song asks through the one question, whose
// default button is No: a reflex Return keeps the edits.
TEST_F(WindowFiles, DiscardQuestionDefaultsToNo) {
    openWindow();
    load(song("a.mid"));
    EXPECT_TRUE(win->maySongBeReplaced()) << "nothing to ask";
    EXPECT_TRUE(guitest::modalDialogs().empty());
    menu(ID_MAKE_METRONOME);
    sent();
    for (int answer : {wxID_NO, wxID_YES}) {
        guitest::clearModalDialogs();
        guitest::setModalAnswer(answer);
        EXPECT_EQ(win->maySongBeReplaced(), answer == wxID_YES);
        std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, quorinapp::TEXT_DISCARD_CHANGES);
        EXPECT_EQ(shown[0].style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
        EXPECT_FALSE(shown[0].style & wxCANCEL);
    }
}

// A song with edits not written to a file is replaced only after the user
// agreed to lose them; No changes nothing.
TEST_F(WindowFiles, UnsavedEditsAreNotDiscardedWithoutAsking) {
    openWindow();
    std::string a = song("a.mid");
    load(a);
    sent();
    const wxString question = quorinapp::TEXT_DISCARD_CHANGES;
    // Adding metronome clicks is an edit of the song.
    menu(ID_MAKE_METRONOME);
    EXPECT_EQ(sent(), Commands{"MAKEMETRO"});
    const wxString title = win->GetTitle();

    struct Case {
        const char* what;
        int id;
    } cases[] = {{"load", ID_LOAD},
                 {"load dump", ID_LOAD_DUMP},
                 {"load ABC", ID_LOAD_ABC},
                 {"import MusicXML", ID_MUSICXML},
                 {"recent file", ID_RECENT_FILE_FIRST},
                 {"metronome song", ID_METRONOME_FILE},
                 {"create events", ID_CREATE_EVENTS},
                 {"record", ID_RECORD_MIDI},
                 {"quit", ID_QUIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxString box;
        // No second dialog opens after the answer No.
        wxTEST_DIALOG(menu(c.id), ExpectBox(&box, wxID_NO));
        EXPECT_EQ(box, question);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(win->fileName, u8(a));
        EXPECT_EQ(win->GetTitle(), title);
    }
    // The close box asks too.
    wxString box;
    wxTEST_DIALOG(EXPECT_FALSE(win->Close()), ExpectBox(&box, wxID_NO));
    EXPECT_EQ(box, question);
    EXPECT_EQ(win->fileName, u8(a));

    // Yes goes on with the command; the new song has no changes.
    std::string b = song("b.mid");
    wxTEST_DIALOG(menu(ID_LOAD), ExpectBox(&box, wxID_YES), ExpectFile(u8(b)));
    EXPECT_EQ(sent(), (Commands{"FILE=" + b, "NOTRACKS", "MEASURE", "NOBARS"}));
    EXPECT_EQ(win->fileName, u8(b));
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(""));

    // Written as a MIDI file or as a dump: nothing to ask.
    auto writtenBy = [&](int id, const std::string& path, const std::string& command) {
        menu(ID_MAKE_METRONOME);
        if (id == ID_SAVE) {
            wxTEST_DIALOG(menu(id), ExpectFile(u8(path)));
        } else {
            menu(id);
        }
        Commands c = sent();
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back(), command + "=" + path);
        EXPECT_TRUE(win->songChanges.unsaved()) << "until the server has written it";
        fake.reply("OK=Written=" + path);
        EXPECT_TRUE(guitest::runUntil([&] { return !win->songChanges.unsaved(); }));
        wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(""));
    };
    writtenBy(ID_SAVE, songDir + "/b2.mid", "WRITE");
    writtenBy(ID_DUMP, "b.dmp", "DUMP");

    // An export writes no song: the question stays.
    menu(ID_MAKE_METRONOME);
    wxTEST_DIALOG(menu(ID_WRITE_LILYPOND), ExpectFile(u8(songDir + "/b.ly")));
    fake.reply("OK=Written=" + songDir + "/b.ly");
    sent();
    ASSERT_TRUE(guitest::runUntil(
        [&] { return win->textMsgs->GetValue().Contains(u8("Written=" + songDir + "/b.ly\n")); }));
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectBox(&box, wxID_NO));
    EXPECT_EQ(box, question);

    // A load the server refuses keeps the song and its changes.
    std::string broken = song("broken.mid");
    wxTEST_DIALOG(menu(ID_LOAD), ExpectBox(&box, wxID_YES), ExpectFile(u8(broken)));
    sent();
    EXPECT_TRUE(win->songChanges.unsaved());

    // The event editor's result is an edit of the song.
    wxTEST_DIALOG(menu(ID_LOAD), ExpectBox(&box, wxID_YES), ExpectFile(u8(b)));
    sent();
    EXPECT_FALSE(win->songChanges.unsaved());
    fake.reply("OK=File accepted=_quorin2_.dmp");
    EXPECT_TRUE(guitest::runUntil([&] { return win->songChanges.unsaved(); }));
}

// Without a song the item is greyed; its handler, called past the menu,
// says there is no song.
TEST_F(WindowFiles, DumpIsNamedAfterTheSong) {
    openWindow();
    callHandlerOfGreyedItem(ID_DUMP);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(102));
    EXPECT_TRUE(sent().empty());

    load(song("my.song.mid"));
    sent();
    menu(ID_DUMP);
    EXPECT_EQ(sent(), Commands{"DUMP=my.song.dmp"});
}

TEST_F(WindowFiles, MixEndsWithNobarsOnlyWhenSent) {
    openWindow();
    load(song("a.mid"));
    sent();
    std::string b = song("b.mid");
    wxTEST_DIALOG(menu(ID_MIX_FILES), ExpectFile(u8(b)), ExpectMix(0, 3, 2));
    EXPECT_EQ(sent(), (Commands{"MIX=" + b + "=3=2", "NOBARS"}));

    wxTEST_DIALOG(menu(ID_MIX_FILES), ExpectFile(u8(b)), ExpectMix(PARAM_CANCEL, 3, 2));
    EXPECT_EQ(sent(), Commands{});
    wxTEST_DIALOG(menu(ID_MIX_FILES), ExpectFile(u8(b)), ExpectMix(PARAM_CLOSED, 3, 2));
    EXPECT_EQ(sent(), Commands{});

    wxTEST_DIALOG(menu(ID_MIX_FILES), ExpectFile(u8(songDir)));
    EXPECT_EQ(sent(), Commands{});

    wxString box;
    std::string gone = song("gone.mid");
    wxTEST_DIALOG(menu(ID_MIX_FILES), ExpectFile(u8(gone), nullptr, true), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(105) + u8(gone));
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(win->fileName, u8(songDir + "/a.mid"));
}

TEST_F(WindowFiles, MusicXmlImport) {
    openWindow();
    std::string xml = song("score.xml");
    win->speedCtl->SetValue("70");
    FileDialogSeen seen;
    wxTEST_DIALOG(menu(ID_MUSICXML), ExpectFile(u8(xml), &seen));
    EXPECT_EQ(seen.wildcard,
              win->msg(124) + " (*.xml, *.musicxml)|*.xml;*.XML;*.musicxml;*.MUSICXML");
    EXPECT_EQ(sent(), (Commands{"MUSICXML=" + xml}));
    // Until the server has imported it the song before stays.
    EXPECT_TRUE(win->fileName.empty());
    EXPECT_EQ(win->speedCtl->GetValue(), "70");
    fake.reply("OK=MusicXml=" + xml);
    EXPECT_TRUE(guitest::runUntil([&] { return win->fileName == u8(xml); }));
    EXPECT_EQ(sent(), (Commands{"MEASURE", "NOTRACKS", "NOBARS"}));
    EXPECT_EQ(win->GetTitle(), "Quorin Player:" + u8(xml));
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    EXPECT_TRUE(win->playButton->IsEnabled());

    // One the server cannot import changes nothing.
    std::string bad = song("bad.xml");
    win->speedCtl->SetValue("80");
    wxTEST_DIALOG(menu(ID_MUSICXML), ExpectFile(u8(bad)));
    fake.reply("ERROR=Could not import the MusicXML file=" + bad);
    EXPECT_TRUE(guitest::runUntil([&] { return win->pendingImport.empty(); }));
    EXPECT_EQ(sent(), (Commands{"MUSICXML=" + bad}));
    EXPECT_EQ(win->fileName, u8(xml));
    EXPECT_EQ(win->speedCtl->GetValue(), "80");

    wxString box;
    std::string gone = song("gone.xml");
    wxTEST_DIALOG(menu(ID_MUSICXML), ExpectFile(u8(gone), nullptr, true), ExpectBox(&box));
    EXPECT_EQ(box, win->msg(105) + u8(gone));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(win->fileName, u8(xml));
}

// A play that was paused and resumed is a play: what is refused while it
// plays is refused again, and Reset MIDI leaves the menus as the play start
// set them until the play stops. The play greys the song's items; their
// handlers, called past the menu, refuse as well. Create events and Quit
// stay enabled and refuse themselves.
TEST_F(WindowFiles, PlayResumeAndResetFromTheMenu) {
    openWindow();
    load(song("a.mid"));
    sent();
    menu(ID_PLAY);
    Commands c = sent();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.front(), "VOLPERCENT=50");
    EXPECT_EQ(c.back(), "PLAY");
    EXPECT_EQ(win->playerState, PLAYER_PLAYING);

    const int guarded[] = {ID_LOAD,           ID_PLAY,           ID_SAVE,
                           ID_MIX_FILES,      ID_MUSICXML,       ID_RECENT_FILE_FIRST,
                           ID_WRITE_LILYPOND, ID_WRITE_MUSICXML, ID_QUIT};
    // The commands that replace the song are refused in a pause as well.
    const int replacing[] = {ID_LOAD,         ID_LOAD_DUMP,         ID_LOAD_ABC,
                             ID_MUSICXML,     ID_RECENT_FILE_FIRST, ID_CREATE_EVENTS,
                             ID_EVENT_EDITOR, ID_RECORD_MIDI,       ID_METRONOME_FILE};
    auto chooseOrCallHandler = [&](int id) {
        if (id == ID_CREATE_EVENTS || id == ID_QUIT) {
            menu(id);
        } else {
            callHandlerOfGreyedItem(id);
        }
    };
    const int songItems[] = {ID_LOAD,           ID_PLAY,           ID_SAVE,
                             ID_WRITE_LILYPOND, ID_WRITE_MUSICXML, ID_DUMP};
    struct Step {
        const char* what;
        int button;  // pressed before the checks, 0 for none
        const char* command;
        int state;
        bool refused;
    } steps[] = {
        {"playing", 0, nullptr, PLAYER_PLAYING, true},
        {"paused", ID_PAUSE_BUTTON, "PAUSE", PLAYER_PAUSED, false},
        {"resumed", ID_PAUSE_BUTTON, "RESUME", PLAYER_RESUMED, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.button) {
            press(step.button);
            EXPECT_EQ(sent(), Commands{step.command});
        }
        ASSERT_EQ(win->playerState, step.state);
        guitest::clearModalDialogs();
        for (int id : replacing) chooseOrCallHandler(id);
        std::vector<guitest::ModalRecord> refusals = guitest::modalDialogs();
        ASSERT_EQ(refusals.size(), std::size(replacing));
        for (const auto& box : refusals) {
            EXPECT_EQ(box.message, win->msg(114));
            EXPECT_EQ(box.caption, win->msg(113));
        }
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(win->fileName, u8(songDir + "/a.mid"));
        EXPECT_EQ(win->playerState, step.state);
        if (step.refused) {
            guitest::clearModalDialogs();
            for (int id : guarded) chooseOrCallHandler(id);
            std::vector<guitest::ModalRecord> boxes = guitest::modalDialogs();
            ASSERT_EQ(boxes.size(), std::size(guarded));
            for (const auto& box : boxes) {
                EXPECT_EQ(box.message, win->msg(114));
                EXPECT_EQ(box.caption, win->msg(113));
            }
            EXPECT_TRUE(sent().empty());
            EXPECT_FALSE(win->Close()) << "the close box is refused too";
            EXPECT_EQ(guitest::modalDialogs().size(), std::size(guarded) + 1);
            EXPECT_EQ(win->playerState, step.state);
        }
        // The dump is not refused.
        callHandlerOfGreyedItem(ID_DUMP);
        EXPECT_EQ(sent(), Commands{"DUMP=a.dmp"});

        menu(ID_RESET_MIDI);
        EXPECT_EQ(sent(), Commands{"RESET"});
        for (int id : songItems) EXPECT_FALSE(menuEnabled(id)) << id;
        EXPECT_TRUE(menuEnabled(ID_RESET_MIDI));
    }

    // Once the play is stopped, Reset MIDI enables the song's menu items.
    press(ID_PLAY_BUTTON);
    EXPECT_EQ(sent(), Commands{"INTERRUPT"});
    ASSERT_EQ(win->playerState, PLAYER_STOPPED);
    for (int id : songItems) EXPECT_TRUE(menuEnabled(id)) << id;
    menu(ID_RESET_MIDI);
    EXPECT_EQ(sent(), Commands{"RESET"});
    for (int id : songItems) EXPECT_TRUE(menuEnabled(id)) << id;
}

TEST_F(WindowFiles, RecentFilesMenu) {
    std::string kept = song("kept.mid");
    config.replace("lastfiles", "001", (songDir + "/gone.mid").c_str());
    config.replace("lastfiles", "002", (kept + "|extra").c_str());
    openWindow();
    EXPECT_EQ(win->lastFilesLow, ID_RECENT_FILE_FIRST);
    EXPECT_EQ(win->lastFilesHigh, ID_RECENT_FILE_FIRST);
    wxMenuItem* item = win->menuRecentFiles->FindItem(ID_RECENT_FILE_FIRST);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText(), u8(kept));

    // A case variant of a listed file adds nothing; a name with "&" shows as it is.
    std::string upper = songDir + "/KEPT.mid";
    testutil::writeFile(upper, "x");
    load(upper);
    std::string amp = song("Rock & Roll.mid");
    load(amp);
    sent();
    EXPECT_EQ(win->lastFilesHigh, ID_RECENT_FILE_FIRST + 1);
    EXPECT_EQ(win->menuRecentFiles->FindItem(ID_RECENT_FILE_FIRST + 1)->GetItemLabelText(),
              u8(amp));

    // Choosing an item loads it.
    menu(ID_RECENT_FILE_FIRST);
    EXPECT_EQ(sent(), (Commands{"FILE=" + kept, "NOTRACKS", "MEASURE", "NOBARS"}));
    EXPECT_EQ(win->fileName, u8(kept));

    // One that has gone since: message 105 with the path, the song stays.
    unlink(amp.c_str());
    guitest::clearModalDialogs();
    menu(ID_RECENT_FILE_FIRST + 1);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(105) + u8(amp));
    EXPECT_EQ(win->fileName, u8(kept));
    EXPECT_TRUE(sent().empty());

    win->updateRecentFilesRegistry();
    EXPECT_EQ(std::string(config.get("lastfiles", "001")), kept);
    EXPECT_EQ(std::string(config.get("lastfiles", "002")), amp);
    EXPECT_EQ(std::string(config.get("lastfiles", "003")), "");
}

TEST_F(WindowFiles, RecentFilesKeepTheLatestTwenty) {
    openWindow();
    for (int i = 1; i <= 22; ++i) load(song("song" + std::to_string(i) + ".mid"));
    sent();
    EXPECT_EQ(win->lastFilesLow, ID_RECENT_FILE_FIRST);
    EXPECT_EQ(win->lastFilesHigh, ID_RECENT_FILE_LAST);
    EXPECT_EQ(win->menuRecentFiles->GetMenuItemCount(), 20u);
    EXPECT_EQ(win->getRecentFilename(ID_RECENT_FILE_FIRST), u8(songDir + "/song3.mid"));
    EXPECT_EQ(win->getRecentFilename(ID_RECENT_FILE_LAST), u8(songDir + "/song22.mid"));
    menu(ID_RECENT_FILE_LAST);
    EXPECT_EQ(sent().front(), "FILE=" + songDir + "/song22.mid");
    win->updateRecentFilesRegistry();
    EXPECT_EQ(std::string(config.get("lastfiles", "001")), songDir + "/song3.mid");
    EXPECT_EQ(std::string(config.get("lastfiles", "020")), songDir + "/song22.mid");
}

TEST_F(WindowFiles, SongSettingsFollowTheSong) {
    openWindow();
    std::string a = song("my.song.mid");
    std::string b = song("my.other.mid");
    load(a);
    win->speedCtl->SetValue("90");
    win->dynamicsCtl->SetValue("p1-4,f5-8");
    win->filterCtl->SetValue("");
    win->loopCtl->SetValue("1:1-4:4/2");
    win->controllerCtl->SetValue("vol0");
    load(b);
    std::string text = testutil::readFile(settingsDir + "/my.song.int");
    EXPECT_NE(text.find("filename=" + a + "\n"), std::string::npos);
    EXPECT_NE(text.find("speed=90\n"), std::string::npos);
    EXPECT_NE(text.find("filter=\n"), std::string::npos);
    EXPECT_EQ(win->speedCtl->GetValue(), "100");

    load(a);
    EXPECT_EQ(win->speedCtl->GetValue(), "90");
    EXPECT_EQ(win->dynamicsCtl->GetValue(), "p1-4,f5-8");
    EXPECT_EQ(win->loopCtl->GetValue(), "1:1-4:4/2");
    EXPECT_EQ(win->controllerCtl->GetValue(), "vol0");

    // A file written elsewhere, with CR LF, an unknown key and a wrong-case key.
    testutil::writeFile(settingsDir + "/my.other.int",
                        "speed=75\r\nSpeed=60\r\ncolour=red\r\ntranspose=-2\r\nloops");
    load(b);
    EXPECT_EQ(win->speedCtl->GetValue(), "75");
    EXPECT_EQ(win->transposeCtl->GetValue(), "-2");
    EXPECT_EQ(win->startbarCtl->GetValue(), "1");
    sent();
}

// Every playing field of one song stays with it: the next song, which has no
// settings file, starts without them and its settings file does not get them.
TEST_F(WindowFiles, PlayingFieldsDoNotCarryOverToTheNextSong) {
    openWindow();
    std::string a = song("a.mid");
    std::string b = song("b.mid");
    load(a);
    win->ritardandoCtl->SetValue("9-12r");
    win->dynamicsCtl->SetValue("3:2-4:4c");
    win->loopCtl->SetValue("5-8/2");
    load(b);
    for (wxTextCtrl* f : {win->ritardandoCtl, win->dynamicsCtl, win->loopCtl}) {
        EXPECT_TRUE(f->GetValue().empty()) << f->GetValue();
    }
    load(a);
    EXPECT_EQ(win->ritardandoCtl->GetValue(), "9-12r");
    EXPECT_EQ(win->dynamicsCtl->GetValue(), "3:2-4:4c");
    std::string text = testutil::readFile(settingsDir + "/b.int");
    EXPECT_NE(text.find("ritardando=\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("9-12r"), std::string::npos) << text;
    EXPECT_EQ(text.find("3:2-4:4c"), std::string::npos) << text;
    sent();
}

// The bar count that the window asks for after a load arrives after the
// settings file was read: it does not replace the end bar the file restored.
TEST_F(WindowFiles, SettingsFileRestoresTheEndBar) {
    openWindow();
    auto barCount = [this](const char* count, const char* shown) {
        fake.reply(std::string("OK=Nobars=") + count);
        EXPECT_TRUE(guitest::runUntil([&] { return win->noBars == std::atoi(count); })) << count;
        EXPECT_EQ(win->endbarCtl->GetValue(), shown) << count;
    };
    testutil::writeFile(settingsDir + "/a.int", "endbar=12\nstartbar=3\n");
    testutil::writeFile(settingsDir + "/b.int", "endbar=80:2\n");
    load(song("a.mid"));
    EXPECT_EQ(win->endbarCtl->GetValue(), "12");
    barCount("57", "12");
    EXPECT_EQ(win->startbarCtl->GetValue(), "3");
    // Later bar counts (a mix, a new time signature) set the end bar as before.
    barCount("60", "60");
    // An end bar beyond the song gives way to the song's end.
    load(song("b.mid"));
    EXPECT_EQ(win->endbarCtl->GetValue(), "80:2");
    barCount("45", "45");
    load(song("c.mid"));
    barCount("40", "40");
    sent();
}

// An imported score has no settings file: the song before it keeps what was
// typed for it, and what is typed for the score goes nowhere, neither into
// the file of a song of the same name nor into a file an earlier version
// left for the score.
TEST_F(WindowFiles, AnImportedScoreHasNoSettingsFile) {
    openWindow();
    const std::string tune = song("tune.abc");
    const std::string score = song("score.xml");
    const std::string scoreInt = settingsDir + "/score.int";
    const std::string earlier = "filename=" + score + "\nspeed=44\nendbar=2\n";
    testutil::writeFile(scoreInt, earlier);

    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(u8(tune)));
    ASSERT_TRUE(guitest::runUntil([&] { return win->fileName == u8(tune); }));
    win->speedCtl->SetValue("66");
    importScore(score);
    std::string text = testutil::readFile(settingsDir + "/tune.int");
    EXPECT_NE(text.find("filename=" + tune + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("speed=66\n"), std::string::npos) << text;
    // Nothing read for the score.
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    fake.reply("OK=Nobars=43");
    EXPECT_TRUE(guitest::runUntil([&] { return win->noBars == 43; }));
    EXPECT_EQ(win->endbarCtl->GetValue(), "43");

    // Typed for the score, then the .mid of the same name is loaded.
    win->speedCtl->SetValue("55");
    win->endbarCtl->SetValue("42");
    const std::string mid = song("score.mid");
    load(mid);
    EXPECT_EQ(testutil::readFile(scoreInt), earlier);
    EXPECT_EQ(win->speedCtl->GetValue(), "100");

    // The score as the song at quit, after the .mid wrote its own file.
    unlink(scoreInt.c_str());
    win->speedCtl->SetValue("90");
    importScore(score);
    text = testutil::readFile(scoreInt);
    EXPECT_NE(text.find("filename=" + mid + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("speed=90\n"), std::string::npos) << text;
    win->speedCtl->SetValue("55");
    sent();
    quit();
    EXPECT_EQ(testutil::readFile(scoreInt), text);
}

// The songs that come after a score get their settings files again.
TEST_F(WindowFiles, SongsAfterAScoreKeepTheirSettings) {
    openWindow();
    const std::string score = song("score.xml");
    importScore(score);
    wxTEST_DIALOG(menu(ID_METRONOME_FILE),
                  guitest::Drive<MetroParamsDialog>([](MetroParamsDialog* d) {
                      d->pTextBox1->SetValue("8");
                      d->pTextBox2->SetValue("3/4");
                      return guitest::endDialog(d, guitest::End::Ok);
                  }));
    EXPECT_EQ(win->fileName, "metronome.internal");
    win->speedCtl->SetValue("70");
    const std::string a = song("a.mid");
    load(a);
    EXPECT_NE(testutil::readFile(settingsDir + "/metronome.int").find("speed=70\n"),
              std::string::npos);

    importScore(score);
    load(a);
    win->speedCtl->SetValue("80");
    quit();
    EXPECT_NE(testutil::readFile(settingsDir + "/a.int").find("speed=80\n"), std::string::npos);
    EXPECT_FALSE(testutil::fileExists(settingsDir + "/score.int"));
}

// a.mid and a.abc share the settings file a.int: the file belongs to the song
// its "filename" line names, and the other is neither given its settings nor
// lets it overwrite them. The same song in another folder is the same song.
TEST_F(WindowFiles, ASettingsFileOfAnotherSongIsNeitherAppliedNorOverwritten) {
    openWindow();
    const std::string mid = song("foo.mid");
    const std::string abc = song("foo.abc");
    const std::string fooInt = settingsDir + "/foo.int";
    const std::string other = song("other.mid");
    load(mid);
    win->speedCtl->SetValue("90");
    win->endbarCtl->SetValue("42");
    load(other);
    const std::string midSettings = testutil::readFile(fooInt);
    EXPECT_NE(midSettings.find("filename=" + mid + "\n"), std::string::npos) << midSettings;

    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(u8(abc)));
    ASSERT_TRUE(guitest::runUntil([&] { return win->fileName == u8(abc); }));
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    EXPECT_EQ(win->endbarCtl->GetValue(), "9999");
    win->speedCtl->SetValue("70");
    load(other);
    EXPECT_EQ(testutil::readFile(fooInt), midSettings);

    load(mid);
    EXPECT_EQ(win->speedCtl->GetValue(), "90");
    EXPECT_EQ(win->endbarCtl->GetValue(), "42");

    // Written by an earlier version for foo.mid where it lay before.
    load(other);
    testutil::writeFile(fooInt, "filename=/old songs/foo.mid\r\nspeed=80\r\n");
    load(mid);
    EXPECT_EQ(win->speedCtl->GetValue(), "80");
    win->speedCtl->SetValue("85");
    load(other);
    const std::string text = testutil::readFile(fooInt);
    EXPECT_NE(text.find("filename=" + mid + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("speed=85\n"), std::string::npos) << text;

    // Nor at quit.
    wxTEST_DIALOG(menu(ID_LOAD_ABC), ExpectFile(u8(abc)));
    ASSERT_TRUE(guitest::runUntil([&] { return win->fileName == u8(abc); }));
    win->speedCtl->SetValue("70");
    sent();
    quit();
    EXPECT_EQ(testutil::readFile(fooInt), text);
}

// A file the server could read only in part becomes the song, and the
// message area says what could not be read.
TEST_F(WindowFiles, WhatALoadCouldNotReadIsShown) {
    openWindow();
    const std::string path = song("cut short.mid");
    load(path);
    EXPECT_EQ(win->fileName, u8(path));
    fake.reply("OK=Warning=the file ends early: " + path);
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->textMsgs->GetValue().Contains(u8("the file ends early: " + path + "\n"));
    })) << win->textMsgs->GetValue();
    sent();
}

TEST_F(WindowFiles, UnwritableSettingsFileIsReported) {
    // The settings folder is a file, so nothing can be written into it.
    std::string notDir = dir + "/not a folder";
    testutil::writeFile(notDir, "x");
    config.replace("general", "mididir", notDir.c_str());
    openWindow();
    load(song("a.mid"));
    guitest::clearModalDialogs();
    win->saveSongSettings();
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_TRUE(guitest::modalDialogs()[0].message.Contains(u8(notDir + "/a.int")));
    EXPECT_TRUE(guitest::modalDialogs()[0].message.Contains(std::strerror(ENOTDIR)));
    EXPECT_EQ(testutil::readFile(notDir), "x");
    sent();

    // At quit the box comes after the question, while the window is still there.
    guitest::clearModalDialogs();
    guitest::setModalAnswer(wxID_YES);
    const wxString question = win->msg(100);
    MidiWin* closed = win;
    win = nullptr;
    EXPECT_TRUE(closed->Close());
    guitest::runUntil([closed] {
        wxTheApp->ProcessIdle();
        return !wxTheApp->IsScheduledForDestruction(closed);
    });
    std::vector<guitest::ModalRecord> boxes = guitest::modalDialogs();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, question);
    EXPECT_TRUE(boxes[1].message.Contains(u8(notDir + "/a.int"))) << boxes[1].message;
    EXPECT_TRUE(boxes[1].message.Contains(std::strerror(ENOTDIR))) << boxes[1].message;
    EXPECT_EQ(testutil::readFile(notDir), "x");
}

TEST_F(WindowFiles, NoSongNoSettingsFile) {
    openWindow();
    win->saveSongSettings();
    win->getSongSettings();
    EXPECT_TRUE(guitest::modalDialogs().empty());
    EXPECT_FALSE(testutil::fileExists(settingsDir + "/.int"));
    EXPECT_EQ(win->recalculatePlaytime("75:07"), "1:15:07");
    EXPECT_EQ(win->recalculatePlaytime("3:05"), "0:03:05");
}

TEST_F(WindowFiles, HelpBookOfTheLanguageAndAbout) {
    for (const char* code : {"en", "de"}) {
        testutil::writeFile(dir + "/QuorinHelp_" + code + ".hhp",
                            std::string("[OPTIONS]\nTitle=Help ") + code +
                                "\nDefault topic=index.htm\n\n[FILES]\nindex.htm\n");
    }
    testutil::writeFile(dir + "/index.htm", "<html><body><p>help <b>page</b></p></body></html>");
    config.replace("general", "language", "de");
    openWindow();
    menu(ID_HELP);
    ASSERT_NE(win->pHelpController, nullptr);
    wxHtmlHelpController* first = win->pHelpController;
    // The page is rendered as HTML, not shown as its source.
    wxHtmlWindow* page = first->GetHelpWindow()->GetHtmlWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(guitest::runUntil([&] { return !page->GetOpenedPage().empty(); }));
    EXPECT_EQ(page->ToText().Trim(false).Trim(), "help page");
    const wxHtmlBookRecArray& books = first->GetHelpWindow()->GetData()->GetBookRecArray();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].GetTitle(), "Help de");
    menu(ID_HELP);
    EXPECT_EQ(win->pHelpController, first);
    menu(ID_CLOSE_HELP);
    EXPECT_EQ(win->pHelpController, nullptr);
    win->closeHelp();

    guitest::clearModalDialogs();
    menu(ID_ABOUT);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, u8(midiUtils::getCopyrightText()));
    EXPECT_EQ(guitest::modalDialogs()[0].caption, win->msg(17));
}

}  // namespace
