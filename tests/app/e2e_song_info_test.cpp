// The window's song information against the real command server of this
// process, with every reader: what the read-only fields show after each kind
// of load, after a load that fails, and what a load clears.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/MidiWin.h"
#include "base/inifilewx.h"
#include "dialogs/MetroParamsDialog.h"
#include "engine/midiserver.h"
#include "formats/smf_server.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/app/server_window.h"
#include "tests/common/test_util.h"

namespace {

// One track, division 480, time signature num/4 at tick 0, one quarter note
// per beat on the given channel (0-based) for two bars.
std::string smf(int numerator, int channel) {
    std::string track;
    auto bytes = [&](std::initializer_list<int> b) {
        for (int x : b) track += static_cast<char>(x);
    };
    bytes({0, 0xFF, 0x58, 4, numerator, 2, 24, 8});
    for (int i = 0; i < 2 * numerator; ++i) {
        bytes({0, 0x90 + channel, 60, 100});
        // 480 ticks: 0x83 0x60.
        bytes({0x83, 0x60, 0x80 + channel, 60, 0});
    }
    bytes({0, 0xFF, 0x2F, 0});
    auto be32 = [](uint32_t v) {
        std::string s;
        for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xFF);
        return s;
    };
    return "MThd" + be32(6) + std::string("\0\0\0\1\x01\xE0", 6) + "MTrk" +
           be32(static_cast<uint32_t>(track.size())) + track;
}

class ExpectMetronome : public wxExpectModalBase<MetroParamsDialog, ExpectMetronome> {
protected:
    int OnInvoked(MetroParamsDialog* dlg) const override {
        dlg->noBars = 4;
        dlg->zaehler = 3;
        dlg->nenner = 4;
        dlg->bpm = 100;
        return PARAM_OK;
    }
};

class SongInfo : public guitest::ServerWindowTest {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-info"));
    }

    // Loads through the menu command and waits for the server's answers.
    void load(int menuId, const std::string& path) {
        wxTEST_DIALOG(menu(menuId), guitest::ChooseFile(wxString::FromUTF8(path)));
        settle();
    }
    // Waits until every answer to the commands sent so far is applied, and to
    // those the window sent on these answers (a load's questions about the
    // new song). The server answers in order, and the window adds the name of
    // a device it is told to its list: a name asked for after the commands
    // comes after their answers.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            const unsigned names = win->midiDevNames->GetCount();
            win->output2Server("DEVNAME", "0");
            ASSERT_TRUE(guitest::runUntil([&] { return win->midiDevNames->GetCount() > names; }));
        }
        ASSERT_TRUE(win->pendingLoad.empty());
    }
    std::string field(wxTextCtrl* t) { return std::string(t->GetValue().utf8_str()); }
};

TEST_F(SongInfo, FieldsShowTheSongOfEveryKindOfLoad) {
    const std::string waltz = dir + "/waltz.mid";
    testutil::writeFile(waltz, smf(3, 2));
    load(ID_LOAD, waltz);
    EXPECT_EQ(field(win->measureCtl), "3/4");
    EXPECT_EQ(field(win->numberTracks), "1");
    EXPECT_EQ(field(win->channelUse), "0010000000000000");

    // A file that cannot be read leaves the song and what the window shows.
    struct Broken {
        int menuId;
        const char* name;
        const char* content;
        const char* shown;  // in the message area, where checked
    } brokenFiles[] = {
        {ID_LOAD, "broken.mid", "MThd this is no MIDI file", nullptr},
        {ID_LOAD, "cut.mid", "MThd\0\0\0\6\0\1\0\1\1\xe0MTrk\0\0\0\x40\0\xff\x58", nullptr},
        {ID_LOAD_DUMP, "broken.dmp", "no dump", nullptr},
        {ID_LOAD_ABC, "broken.abc", "X:1\nM:3/0\nL:1/0\nK:C\nCDE|\n", nullptr},
        {ID_LOAD_ABC, "list.abc", "Milk\nEggs\nBread\n",
         "Error=No ABC tune in the file (no X: or K: line)"},
        {ID_MUSICXML, "broken.xml", "<score-partwise><part", nullptr},
    };
    for (const Broken& b : brokenFiles) {
        SCOPED_TRACE(b.name);
        testutil::writeFile(dir + "/" + b.name, b.content);
        win->textMsgs->Clear();
        load(b.menuId, dir + "/" + b.name);
        EXPECT_EQ(field(win->measureCtl), "3/4");
        EXPECT_EQ(field(win->numberTracks), "1");
        EXPECT_EQ(field(win->channelUse), "0010000000000000");
        EXPECT_EQ(win->fileName, wxString::FromUTF8(waltz));
        if (b.shown != nullptr) {
            EXPECT_NE(field(win->textMsgs).find(b.shown), std::string::npos);
        }
    }

    // Its dump shows 3/4 from the load on.
    win->output2Server("DUMP", (dir + "/waltz.dmp").c_str());
    settle();
    ASSERT_TRUE(testutil::fileExists(dir + "/waltz.dmp"));
    testutil::writeFile(dir + "/four.mid", smf(4, 0));
    load(ID_LOAD, dir + "/four.mid");
    EXPECT_EQ(field(win->measureCtl), "4/4");
    load(ID_LOAD_DUMP, dir + "/waltz.dmp");
    EXPECT_EQ(field(win->measureCtl), "3/4");
    EXPECT_EQ(field(win->channelUse), "0010000000000000");

    // An ABC tune of two voices.
    testutil::writeFile(dir + "/tune.abc",
                        "X:1\nT:Two voices\nM:3/4\nL:1/4\nK:C\nV:1\nCDE|FGA|\nV:2\nC,D,E,|F,G,A,|\n");
    load(ID_LOAD_ABC, dir + "/tune.abc");
    EXPECT_EQ(field(win->measureCtl), "3/4");
    EXPECT_NE(field(win->channelUse), "0000000000000000");
    EXPECT_NE(field(win->numberTracks), "0");
    EXPECT_NE(field(win->numberTracks), "");

    // A MusicXML score.
    testutil::writeFile(
        dir + "/score.xml",
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>"
        "<score-part id=\"P1\"><part-name>A</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
        "<time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>3</duration></note>"
        "</measure></part></score-partwise>\n");
    load(ID_MUSICXML, dir + "/score.xml");
    EXPECT_EQ(field(win->measureCtl), "3/4");
    EXPECT_NE(field(win->channelUse), "0000000000000000");
    EXPECT_NE(field(win->numberTracks), "0");
    EXPECT_NE(field(win->numberTracks), "");

    // The metronome song.
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), ExpectMetronome());
    settle();
    EXPECT_EQ(field(win->measureCtl), "3/4");
    EXPECT_NE(field(win->channelUse), "0000000000000000");
    EXPECT_EQ(field(win->numberTracks), "1");
}

// What the previous song's play showed goes with a load.
TEST_F(SongInfo, ALoadClearsThePlayOfThePreviousSong) {
    testutil::writeFile(dir + "/a.mid", smf(3, 0));
    testutil::writeFile(dir + "/b.mid", smf(4, 0));
    load(ID_LOAD, dir + "/a.mid");
    win->bpmCtl->SetValue("120");
    win->currentBar->SetValue("2:3");
    win->playTime->SetValue("0:04");
    win->playGauge->SetValue(2);
    load(ID_LOAD, dir + "/b.mid");
    EXPECT_EQ(field(win->bpmCtl), "");
    EXPECT_EQ(field(win->currentBar), "");
    EXPECT_EQ(field(win->playTime), "");
    EXPECT_EQ(win->playGauge->GetValue(), 0);
    EXPECT_EQ(field(win->measureCtl), "4/4");
}

}  // namespace
