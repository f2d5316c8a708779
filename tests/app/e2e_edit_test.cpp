// The edit commands end to end: the window, its dialogs and the program's own
// command server in this process. A small song is loaded; its velocities,
// note lengths and channels are edited, and a program change, a tempo and a
// time signature inserted, through the window's menu handlers; the song the
// server then dumps holds exactly the edits.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "platform/midi_out.h"
#include "tests/app/edit_window.h"
#include "tests/app/server_window.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"
#include "tests/engine/song_lines.h"

namespace {

using guitest::End;
using guitest::expectEdit;
using testutil::wellFormedLine;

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

class EndToEndEdit : public guitest::ServerWindowTest {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-e2e-edit"));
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

    // The small song with a change to 3/4 at bar 2: four quarters in bar 1,
    // three in bar 2, the last one in bar 3.
    void loadSmallSongTurningThreeFour() {
        std::string song = dir + "/small song.mid";
        testutil::writeFile(song, smallSong());
        ASSERT_NO_FATAL_FAILURE(loadThroughMenu(song));
        win->output2Server("SETMEASURE", "2,3/4");
        win->output2Server("NOBARS");
        ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "3"; }));
    }
};

TEST_F(EndToEndEdit, EditCommandsThroughTheWindowReachTheSong) {
    testutil::writeFile(dir + "/instruments.ini", "1 Piano\n41 Violin\n");
    std::string song = dir + "/small song.mid";
    testutil::writeFile(song, smallSong());
    ASSERT_NO_FATAL_FAILURE(loadThroughMenu(song));
    ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "2"; }));
    const std::vector<std::string> original = serverLines();

    // Bar 1 of channel 1 to 90; bar 2 twenty louder.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pTextBox3->SetValue("1");
                      d->pTextBox4->SetValue("4");
                      d->pTextBox5->SetValue("90");
                  }));
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pTextBox1->SetValue("2");
                      d->pTextBox4->SetValue("4");
                      d->pCheck5->SetValue(false);
                      d->pTextBox5->SetValue("+20");
                  }));
    // The notes of bar 2 twice as long.
    wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(End::Ok, [](LegatoDialog* d) {
                      d->pTextBox1->SetValue("2");
                      d->pTextBox4->SetValue("4");
                      d->pTextBox5->SetValue("200");
                  }));
    // Channels the server would refuse are refused by the dialog; after
    // Cancel the song stays as it is.
    wxString boxes[3];
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  guitest::Drive<CopyChannelDialog>([](CopyChannelDialog* d) {
                      d->pTextBox1->SetValue("0");
                      d->pTextBox2->SetValue("17");
                      EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
                      guitest::click(d, PARAM_ID_CANCEL);
                      return d->GetReturnCode();
                  }),
                  guitest::ExpectBox(&boxes[0]), guitest::ExpectBox(&boxes[1]),
                  guitest::ExpectBox(&boxes[2]));
    EXPECT_TRUE(boxes[0].EndsWith("channel (source) must be in range 1 - 16")) << boxes[0];
    EXPECT_TRUE(boxes[1].EndsWith("channel (target) must be in range 1 - 16")) << boxes[1];
    // Channel 1 onto channel 3 an octave higher; the end bar comes from the field.
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  expectEdit<CopyChannelDialog>(End::Ok, [](CopyChannelDialog* d) {
                      d->pTextBoxToBeat->SetValue("4");
                      d->pTextBox2->SetValue("3");
                      d->pTextBoxTranspose->SetValue("12");
                  }));
    EXPECT_TRUE(guitest::modalDialogs().empty()) << "no dialog failed its checks";

    std::vector<std::string> lines = serverLines();
    for (const std::string& l : lines) EXPECT_TRUE(wellFormedLine(l)) << l;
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
    EXPECT_FALSE(messages.Contains("Error=")) << messages;
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->channelUse->GetValue() == "1010000000000000";
    })) << win->channelUse->GetValue();

    // The violin on the copied channel from the start, 90 bpm from beat 3,
    // and 3/4 from bar 2.
    wxTEST_DIALOG(menu(ID_CHANGE_PROGRAM),
                  expectEdit<ProgramChangeDialog>(End::Ok, [](ProgramChangeDialog* d) {
                      d->pTextBox3->SetValue("3");
                      d->pCombo1->SetSelection(2);
                  }));
    wxTEST_DIALOG(menu(ID_SET_TEMPO), expectEdit<SetTempoDialog>(End::Ok, [](SetTempoDialog* d) {
                      d->pTextBox2->SetValue("3");
                      d->pTextBox3->SetValue("90");
                  }));
    wxTEST_DIALOG(menu(ID_SET_MEASURE),
                  expectEdit<SetMeasureDialog>(End::Ok, [](SetMeasureDialog* d) {
                      d->pTextBox1->SetValue("2");
                      d->pTextBox2->SetValue("3/4");
                  }));
    EXPECT_TRUE(guitest::modalDialogs().empty()) << "no dialog failed its checks";
    // The NOBARS after the time signature: bar 2 now holds three beats, so
    // the last note falls into bar 3.
    EXPECT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "3"; }))
        << win->endbarCtl->GetValue();

    const std::vector<std::string> edited = lines;
    lines = serverLines();
    for (const std::string& l : lines) EXPECT_TRUE(wellFormedLine(l)) << l;
    ASSERT_EQ(lines.size(), edited.size() + 3);
    auto withData = [&lines](const std::string& data) {
        std::vector<size_t> at;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].substr(30) == data) at.push_back(i);
        }
        return at;
    };
    // Tick, bar and beat of a line.
    auto place = [](const std::string& l) { return l.substr(0, 8) + l.substr(14, 8); };
    std::vector<size_t> program = withData("c228");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(place(lines[program[0]]), "00000000 0001 01");
    std::vector<size_t> tempo = withData("ff51030a2c2a");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(place(lines[tempo[0]]), "00000480 0001 03");
    std::vector<size_t> fourFour = withData("ff580404021808");
    std::vector<size_t> threeFour = withData("ff580403021808");
    ASSERT_EQ(fourFour.size(), 1u);
    ASSERT_EQ(threeFour.size(), 1u);
    EXPECT_EQ(place(lines[fourFour[0]]), "00000000 0001 01");
    EXPECT_EQ(place(lines[threeFour[0]]), "00000960 0002 01");
    // The song stays in time order, and each inserted event comes before the
    // notes it is for.
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i - 1].substr(0, 8), lines[i].substr(0, 8)) << lines[i];
    }
    auto noteOn = [](const std::string& l) {
        const char* text = l.c_str();
        return (midiUtils::getType(text) & 0xf0) == 0x90 && midiUtils::getVelocity(text) != 0;
    };
    for (size_t at : {tempo[0], threeFour[0]}) {
        for (size_t i = 0; i < at; ++i) {
            EXPECT_FALSE(noteOn(lines[i]) && lines[i].substr(0, 8) == lines[at].substr(0, 8))
                << lines[i];
        }
    }
    for (size_t i = 0; i < program[0]; ++i) {
        EXPECT_NE(midiUtils::getChannel(lines[i].c_str()), 2u) << lines[i];
    }
    // Bars of four beats up to tick 960, of three from there on.
    for (const std::string& l : lines) {
        unsigned long tick = std::stoul(l.substr(0, 8));
        unsigned long bar = tick < 960 ? 1 + tick / 240 / 4 : 2 + (tick - 960) / 240 / 3;
        unsigned long beat = tick < 960 ? 1 + tick / 240 % 4 : 1 + (tick - 960) / 240 % 3;
        EXPECT_EQ(std::stoul(l.substr(15, 4)), bar) << l;
        EXPECT_EQ(std::stoul(l.substr(20, 2)), beat) << l;
    }
    // Every other line keeps its tick and bytes.
    auto tickAndBytes = [](std::vector<std::string> from, const std::vector<size_t>& skip) {
        std::vector<std::string> out;
        for (size_t i = 0; i < from.size(); ++i) {
            if (std::find(skip.begin(), skip.end(), i) == skip.end()) {
                out.push_back(from[i].substr(0, 8) + from[i].substr(30));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(tickAndBytes(lines, {program[0], tempo[0], threeFour[0]}), tickAndBytes(edited, {}));
}

// After a change to 3/4 at bar 2, the tempo dialog counts three beats in
// bar 2 and in the last bar, as the server does, from the song's own dump.
TEST_F(EndToEndEdit, TheTempoDialogRefusesABeatTheBarLacks) {
    ASSERT_NO_FATAL_FAILURE(loadSmallSongTurningThreeFour());
    ASSERT_TRUE(guitest::runUntil([&] { return win->measureCtl->GetValue() == "4/4"; }));
    struct Case {
        const char *bar, *beat;
        bool refused;
    } cases[] = {{"2", "4", true}, {"3", "4", true}, {"1", "4", false}, {"2", "3", false}};
    for (const Case& c : cases) {
        wxString box;
        guitest::Drive<SetTempoDialog> drive([&](SetTempoDialog* d) {
            d->pTextBox1->SetValue(c.bar);
            d->pTextBox2->SetValue(c.beat);
            int code = guitest::pressOk(d);
            if (code != guitest::kStillOpen) return code;
            guitest::click(d, PARAM_ID_CANCEL);
            return d->GetReturnCode();
        });
        if (c.refused) {
            guitest::ExpectBox expectBox(&box);
            wxTEST_DIALOG(menu(ID_SET_TEMPO), drive, expectBox);
            EXPECT_TRUE(box.EndsWith("beat must be in range 1 - 3")) << box;
        } else {
            wxTEST_DIALOG(menu(ID_SET_TEMPO), drive);
        }
    }
    // The two tempos that went out: at 1:4 (tick 720) and at 2:3 (tick 1440).
    std::vector<unsigned long> tempoTicks;
    for (const std::string& l : serverLines()) {
        if (l.compare(30, 4, "ff51") == 0) tempoTicks.push_back(midiUtils::getTimestamp(l.c_str()));
    }
    EXPECT_EQ(tempoTicks, (std::vector<unsigned long>{720, 1440}));
    EXPECT_EQ(win->textMsgs->GetValue().Find("Error="), wxNOT_FOUND) << win->textMsgs->GetValue();
}

// The start and end fields count beats as the server counts bars: after a
// change to 3/4 at bar 2, a play from 2:4 or to 3:4 is refused before
// anything goes out, and a play from 2:3 to 3:1 runs.
TEST_F(EndToEndEdit, PlayPositionsWithABeatTheBarLacksAreRefused) {
    ASSERT_NO_FATAL_FAILURE(loadSmallSongTurningThreeFour());
    const struct {
        const char *start, *end;
        bool refused;
    } rows[] = {{"2:4", "3", true}, {"1", "3:4", true}, {"2:3", "3:1", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " to " + row.end);
        win->startbarCtl->SetValue(row.start);
        win->endbarCtl->SetValue(row.end);
        if (row.refused) {
            wxString box;
            wxTEST_DIALOG(press(win->playButton), guitest::ExpectBox(&box));
            EXPECT_TRUE(box.EndsWith("(beat must be in range 1 - 3)")) << box;
            EXPECT_EQ(win->playerState, PLAYER_IDLE);
        } else {
            press(win->playButton);
            EXPECT_EQ(win->playerState, PLAYER_PLAYING);
            EXPECT_TRUE(guitest::runUntil([&] { return win->playerState == PLAYER_STOPPED; }))
                << "the play runs to its end";
        }
    }
    EXPECT_EQ(win->textMsgs->GetValue().Find("Error="), wxNOT_FOUND) << win->textMsgs->GetValue();
}

// A play that cannot sound says so in the message area as it starts, and
// still plays to its end; a play that sounds says nothing of the kind.
TEST_F(EndToEndEdit, APlayThatCannotSoundSaysSoInTheMessageArea) {
    ASSERT_NO_FATAL_FAILURE(loadSmallSongTurningThreeFour());
    const wxString notice = "no note of this play can sound";
    const struct {
        const char* transposition;
        bool silent;
    } rows[] = {{"200", true}, {"0", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.transposition);
        win->textMsgs->Clear();
        win->transposeCtl->SetValue(row.transposition);
        press(win->playButton);
        EXPECT_TRUE(guitest::runUntil([&] { return win->playerState == PLAYER_STOPPED; }))
            << "the play runs to its end";
        EXPECT_EQ(win->textMsgs->GetValue().Contains(notice), row.silent)
            << win->textMsgs->GetValue();
    }
}

// A real song through a series of edits, saved as the window saves (with the
// end bar of its field) and read back: only the events that were asked for
// differ from the same song saved without edits.
TEST_F(EndToEndEdit, ACorpusSongKeepsAllButTheAskedForEvents) {
    const std::string corpus = testutil::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    const std::string original = corpus + "/midi/04-FrereJacques.mid";
    if (access(original.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << original;
    std::string song = dir + "/frere.mid";
    testutil::writeFile(song, testutil::readFile(original));
    ASSERT_NO_FATAL_FAILURE(loadThroughMenu(song));
    std::vector<std::string> loaded = serverLines();
    ASSERT_FALSE(loaded.empty());
    unsigned lastBar = 0;
    unsigned long lastTick = 0;
    for (const std::string& l : loaded) {
        lastBar = std::max(lastBar, midiUtils::getBar(l.c_str()));
        lastTick = std::max(lastTick, midiUtils::getTimestamp(l.c_str()));
    }
    ASSERT_EQ(lastBar, 18u) << "the corpus song changed";
    // Division 192: bars of 768 ticks, from bar 10 (tick 6912) on of 576.
    const std::string barsIn34 = std::to_string(10 + (lastTick - 6912) / 576);
    win->output2Server("NOBARS");
    ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "18"; }));

    // Saves the song in memory as the window does; a dump after it tells that
    // the server has written it.
    auto save = [&](const std::string& name) {
        std::string path = dir + "/" + name;
        EXPECT_EQ(win->saveFile(path.c_str()), 0);
        serverLines();
        return path;
    };
    const std::string unedited = save("unedited.mid");

    // Channels 3 and 4 at velocity 90 in bars 1 and 2, the list typed with a
    // blank after its comma.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pTextBox3->SetValue("2");
                      d->pTextBox4->SetValue("4");
                      d->pTextBox5->SetValue("90");
                      d->pTextBox6->SetValue("3, 4");
                  }));
    // After the last notes of channels 3 (17:2) and 4 (17:3): at the asked place.
    win->output2Server("ADDCONTROLLER", "17:4,3,11,0");
    win->output2Server("CHANGEPRG", "17:4:4:41");
    win->output2Server("ADDTEXT", "The End=18=1");
    // Refused: past the last bar, and a number that does not fit.
    win->output2Server("ADDTEXT", "Beyond=19=1");
    win->output2Server("ADDCONTROLLER", "1:1,3,4294967296,100");
    win->output2Server("SETTEMPO", "9:1:90");
    // 3/4 from bar 10 on: the song then has more bars, which the window's end
    // bar follows.
    win->output2Server("SETMEASURE", "10,3/4");
    win->output2Server("NOBARS");
    ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == barsIn34; }))
        << win->endbarCtl->GetValue() << " not " << barsIn34;
    const std::string edited = save("edited.mid");
    wxString messages = win->textMsgs->GetValue();
    EXPECT_EQ(wxString(messages).Replace("Error=Invalid parameters", ""), 2u) << messages;
    EXPECT_EQ(wxString(messages).Replace("Error=", ""), 2u) << messages;

    // The lines of both files as they load, by tick and bytes.
    auto readBack = [&](const std::string& path) {
        EXPECT_EQ(win->loadFile(path.c_str()), 0);
        return serverLines();
    };
    const std::vector<std::string> before = readBack(unedited);
    const std::vector<std::string> after = readBack(edited);
    auto key = [](const std::string& l) { return l.substr(0, 8) + " " + l.substr(30); };

    std::multiset<std::string> expected;
    // The tempo and the text at the ticks of 9:1 and 18:1 (asked before the
    // signature changed).
    const unsigned long tempoTick = 8 * 768, textTick = 17 * 768;
    for (const std::string& l : before) {
        const char* text = l.c_str();
        unsigned bar = midiUtils::getBar(text);
        unsigned status = midiUtils::getType(text);
        bool noteOn = (status & 0xf0) == 0x90 && midiUtils::getVelocity(text) != 0;
        std::string k = key(l);
        if (noteOn && bar <= 2 && ((status & 0x0f) == 2 || (status & 0x0f) == 3)) {
            k.replace(k.size() - 2, 2, "5a");
        }
        expected.insert(k);
    }
    auto at = [](unsigned long tick, const std::string& bytes) {
        char head[16];
        snprintf(head, sizeof head, "%08lu ", tick);
        return head + bytes;
    };
    const unsigned long bar17beat4 = 16 * 768 + 3 * 192;
    expected.insert(at(bar17beat4, "b20b00"));
    expected.insert(at(bar17beat4, "c328"));
    expected.insert(at(textTick, "ff0107" + std::string("54686520456e64")));
    expected.insert(at(tempoTick, "ff51030a2c2a"));
    expected.insert(at(9 * 768, "ff580403021808"));

    std::multiset<std::string> got;
    for (const std::string& l : after) got.insert(key(l));
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(extra, std::vector<std::string>{});
    // The save without edits kept every line of the song.
    std::multiset<std::string> song0, saved0;
    for (const std::string& l : loaded) song0.insert(key(l));
    for (const std::string& l : before) saved0.insert(key(l));
    std::vector<std::string> lost;
    std::set_difference(song0.begin(), song0.end(), saved0.begin(), saved0.end(),
                        std::back_inserter(lost));
    EXPECT_EQ(lost, std::vector<std::string>{});
}

}  // namespace
