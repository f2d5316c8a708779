// The edit commands end to end: the window, its dialogs and the program's own
// command server in this process. A small song is loaded, its velocities,
// note lengths and channels are edited through the window's menu handlers,
// and the song the server then dumps holds exactly the edits.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "platform/midi_out.h"
#include "tests/app/edit_window.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/common/test_util.h"

namespace {

using guitest::End;
using guitest::ExpectEdit;

// Division 240, 4/4, one track: two bars of quarter notes on channel 1, each
// 120 ticks long. Bar 1: pitches 60 62 64 65, velocities 60 80 100 64; bar 2:
// pitches 67 69 71 72, velocities 50 70 90 110.
std::string smallSong() {
    std::string t;
    auto add = [&t](std::initializer_list<int> b) {
        for (int x : b) t += static_cast<char>(x);
    };
    add({0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    const int pitch[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    const int velocity[8] = {60, 80, 100, 64, 50, 70, 90, 110};
    for (int i = 0; i < 8; ++i) {
        add({i == 0 ? 0x00 : 0x78, 0x90, pitch[i], velocity[i]});
        add({0x78, 0x80, pitch[i], 0x00});
    }
    add({0x00, 0xff, 0x2f, 0x00});
    std::string file("MThd\0\0\0\x06\0\0\0\x01\0\xf0MTrk", 18);
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>(t.size() >> shift & 0xff);
    return file + t;
}

struct Note {
    unsigned long on, off;
    unsigned velocity;
};

// Every column of an event line where it belongs.
bool wellFormed(const std::string& l) {
    auto digits = [&l](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(l[i]))) return false;
        }
        return true;
    };
    if (l.size() < 32 || l.size() % 2 != 0) return false;
    if (!digits(0, 7) || !digits(9, 13) || !digits(15, 18) || !digits(20, 21)) return false;
    for (size_t i = 30; i < l.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(l[i]))) return false;
    }
    return l[8] == ' ' && l[14] == ' ' && l[19] == ' ' && l[29] == ' ';
}

class EndToEndEdit : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(guitest::enterLanguageFolder("quorin-e2e-edit", &oldDir, &dir));
        ASSERT_TRUE(
            platform::setMidiOutOverride(0, std::make_shared<platform::CaptureDevice>("", true)));
        guitest::clearModalDialogs();
        guitest::setModalAnswer(wxID_OK);
        config.add("general", "port", "0");
        formats::registerWithServer();
        server = std::make_unique<midiServer>(&config);
        ASSERT_EQ(server->start(), 0);
        win = new MidiWin(&config, server->getPort());
        const unsigned devices = static_cast<unsigned>(platform::midiOutDeviceCount());
        ASSERT_TRUE(guitest::runUntil([&] { return win->midiDevNames->GetCount() == devices; }));
    }

    void TearDown() override {
        guitest::destroyWindow(win);
        if (server) server->cleanup();
        platform::clearMidiOutOverrides();
        guitest::leaveLanguageFolder(oldDir, dir);
    }

    void menu(int id) { guitest::menuCommand(win, id); }

    // The song's lines as the server dumps them now.
    std::vector<std::string> dumpedLines() {
        std::string path = dir + "/edited " + std::to_string(++dumps) + ".dmp";
        win->output2Server("DUMP", path.c_str());
        EXPECT_TRUE(guitest::runUntil([&] { return access(path.c_str(), R_OK) == 0; }, 10000));
        DL_LIST list;
        int division = 0, tracks = 0;
        EXPECT_GE(midiUtils::readDump(path.c_str(), &list, &division, &tracks), 0);
        std::vector<std::string> lines;
        for (DL_ELEMENT* pe = list.get_start(); pe != nullptr; pe = pe->get_next()) {
            lines.push_back(pe->content);
        }
        return lines;
    }

    // The notes of a channel (1-16) by pitch.
    static std::map<unsigned, Note> notes(const std::vector<std::string>& lines, unsigned channel) {
        std::map<unsigned, Note> out;
        for (const std::string& l : lines) {
            const char* text = l.c_str();
            if (midiUtils::getChannel(text) != channel - 1) continue;
            unsigned type = midiUtils::getType(text) & 0xf0;
            unsigned pitch = midiUtils::getNote(text);
            if (type == 0x90 && midiUtils::getVelocity(text) != 0) {
                out[pitch].on = midiUtils::getTimestamp(text);
                out[pitch].velocity = midiUtils::getVelocity(text);
            } else if (type == 0x80 || type == 0x90) {
                out[pitch].off = midiUtils::getTimestamp(text);
            }
        }
        return out;
    }

    std::string oldDir, dir;
    IniFileWx config;
    std::unique_ptr<midiServer> server;
    MidiWin* win = nullptr;
    int dumps = 0;
};

TEST_F(EndToEndEdit, VolumesLegatoAndChannelCopyReachTheSong) {
    std::string song = dir + "/small song.mid";
    testutil::writeFile(song, smallSong());
    ASSERT_EQ(win->loadFile(song.c_str()), 0);
    win->fileName = wxString::FromUTF8(song);
    win->output2Server("NOBARS");
    ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "2"; }));
    const std::vector<std::string> original = dumpedLines();

    // Bar 1 of channel 1 to 90; bar 2 twenty louder.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), ExpectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pTextBox3->SetValue("1");
                      d->pTextBox4->SetValue("4");
                      d->pTextBox5->SetValue("90");
                  }));
    wxTEST_DIALOG(menu(ID_SET_VOLUME), ExpectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pTextBox1->SetValue("2");
                      d->pTextBox4->SetValue("4");
                      d->pCheck5->SetValue(false);
                      d->pTextBox5->SetValue("+20");
                  }));
    // The notes of bar 2 twice as long.
    wxTEST_DIALOG(menu(ID_LEGATO), ExpectEdit<LegatoDialog>(End::Ok, [](LegatoDialog* d) {
                      d->pTextBox1->SetValue("2");
                      d->pTextBox4->SetValue("4");
                      d->pTextBox5->SetValue("200");
                  }));
    // Channels the server refuses: the song stays as it is.
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  ExpectEdit<CopyChannelDialog>(End::Ok, [](CopyChannelDialog* d) {
                      d->pTextBox1->SetValue("0");
                      d->pTextBox2->SetValue("17");
                  }));
    // Channel 1 onto channel 3 an octave higher; the end bar comes from the field.
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  ExpectEdit<CopyChannelDialog>(End::Ok, [](CopyChannelDialog* d) {
                      d->pTextBoxToBeat->SetValue("4");
                      d->pTextBox2->SetValue("3");
                      d->pTextBoxTranspose->SetValue("12");
                  }));
    EXPECT_TRUE(guitest::modalDialogs().empty()) << "no dialog failed its checks";

    std::vector<std::string> lines = dumpedLines();
    for (const std::string& l : lines) EXPECT_TRUE(wellFormed(l)) << l;
    EXPECT_EQ(lines.size(), original.size() + 16);
    std::map<unsigned, Note> one = notes(lines, 1), three = notes(lines, 3);
    const unsigned pitch[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    const unsigned velocity[8] = {90, 90, 90, 90, 70, 90, 110, 127};
    ASSERT_EQ(one.size(), 8u);
    ASSERT_EQ(three.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(pitch[i]);
        const Note& n = one[pitch[i]];
        EXPECT_EQ(n.on, 240UL * i);
        EXPECT_EQ(n.off - n.on, i < 4 ? 120UL : 240UL);
        EXPECT_EQ(n.velocity, velocity[i]);
        const Note& copy = three[pitch[i] + 12];
        EXPECT_EQ(copy.on, n.on);
        EXPECT_EQ(copy.off, n.off);
        EXPECT_EQ(copy.velocity, n.velocity);
    }

    menu(ID_VOL_STATS);
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->textMsgs->GetValue().Contains("VolStats=3 70 127 94 8\n");
    })) << win->textMsgs->GetValue();
    wxString messages = win->textMsgs->GetValue();
    EXPECT_TRUE(messages.Contains("VolStats=1 70 127 94 8\n")) << messages;
    EXPECT_TRUE(messages.Contains("Error=Invalid channel\n")) << messages;
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->channelUse->GetValue() == "1010000000000000";
    })) << win->channelUse->GetValue();
}

}  // namespace
