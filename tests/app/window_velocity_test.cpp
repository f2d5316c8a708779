// The window's velocity, legato and channel-copy commands against a stand-in
// command server: the end-bar preset they store, the frames each dialog end
// sends, the statistics requests, and their refusal while a song plays; the
// positions these dialogs and the mix dialog take.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <array>
#include <string>
#include <vector>

#include "dialogs/MixParamsDialog.h"
#include "engine/midiutils.h"
#include "tests/app/edit_window.h"
#include "tests/app/temp_dump_server.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"

namespace {

using guitest::Commands;
using guitest::End;
using guitest::ExpectBox;
using guitest::expectEdit;

// Fixture that opens the window and loads a song before each test, then has the fake server answer
// temporary-dump requests from songLines. The answerer is handed the vector's address, so a test
// body that assigns songLines after SetUp still changes what later dumps return.
class WindowVelocity : public guitest::WindowTest {
protected:
    WindowVelocity() : WindowTest("quorin-velocity") {}

    // Returns early when the base set-up skipped or failed fatally, so no window is opened on a
    // broken base. The two ASSERT_NO_FATAL_FAILURE guards stop the set-up at the first step that
    // fails.
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
        guitest::answerTempDumps(fake, &songLines);
    }

    // Clears the command hook before the base tear-down, so a hook that captures this, like the
    // statistics test's, is not called after the fixture ends.
    void TearDown() override {
        fake.onCommand(nullptr);
        guitest::WindowTest::TearDown();
    }

    // The end-bar preset the dialogs store, read back from the "tobar" key of the "aux" section.
    std::string tobar() { return config.get("aux", "tobar"); }

    // The song the temporary dumps hold.
    std::vector<std::string> songLines;
};

TEST_F(WindowVelocity, OkSendsEachDialogsStringWithTheEndBarPreset) {
    wxString preset;
    // Only the bar before the colon counts: "12:3" stores and presets "12", and the frame ends at
    // 12:1.
    win->endbarCtl->SetValue("12:3");
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, nullptr, &preset));
    EXPECT_EQ(tobar(), "12");
    EXPECT_EQ(preset, "12");
    // With no edits the volume frame carries start 1:1, end preset:1, then 85, A and channel 1.
    EXPECT_EQ(sent(), Commands{"SETVOLUME=1:1,12:1,85,A,1"});
    // After the dialog the menu is enabled again, so Load stays usable.
    EXPECT_TRUE(menuEnabled(ID_LOAD));

    win->endbarCtl->SetValue("8");
    // With pCheck5 cleared the frame carries R in place of A, while pTextBox5 and pTextBox6 fill
    // the value and the channel list.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      d->pCheck5->SetValue(false);
                      d->pTextBox5->SetValue("-10");
                      d->pTextBox6->SetValue("1,2,10");
                  }));
    EXPECT_EQ(sent(), Commands{"SETVOLUME=1:1,8:1,-10,R,1,2,10"});

    // No edits: the preset comes from the "8" typed before the volume dialog, with 100 and channel
    // 1 as defaults.
    wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(End::Ok, nullptr, &preset));
    EXPECT_EQ(preset, "8");
    EXPECT_EQ(sent(), Commands{"LEGATO=1:1,8:1,100,1"});
    // With pCheck6 set, the last field is 99 in place of the channel.
    wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(End::Ok, [](LegatoDialog* d) {
                      d->pTextBox5->SetValue("150");
                      d->pCheck6->SetValue(true);
                  }));
    EXPECT_EQ(sent(), Commands{"LEGATO=1:1,8:1,150,99"});

    // Blanks around the bar are trimmed, so " 7 " presets "7".
    win->endbarCtl->SetValue(" 7 ");
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  expectEdit<CopyChannelDialog>(
                      End::Ok, [](CopyChannelDialog* d) { d->pTextBox2->SetValue("2"); }, &preset));
    EXPECT_EQ(preset, "7");
    // By the expected frames here and below, the fields are source channel, start bar, start beat,
    // end bar, end beat, destination channel and transpose.
    EXPECT_EQ(sent(), Commands{"COPYCHANNEL=1:1:1:7:1:2:0"});
    EXPECT_TRUE(menuEnabled(ID_LOAD));
}

// The dialogs send the numbers their checks read, so the server reads them
// the same; a start bar past the song's last bar is refused by the dialog.
TEST_F(WindowVelocity, DialogsSendTheNumbersTheyRead) {
    win->endbarCtl->SetValue("8");
    wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Ok, [](SetVolumeDialog* d) {
                      // Blanks and leading zeros are dropped: " 2 " sends 2, "09 " sends 9, and "
                      // 2, 3 " sends "2,3".
                      d->pTextBox1->SetValue(" 2 ");
                      d->pTextBox3->SetValue("09 ");
                      d->pTextBox6->SetValue(" 2, 3 ");
                  }));
    EXPECT_EQ(sent(), Commands{"SETVOLUME=2:1,9:1,85,A,2,3"});
    wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(End::Ok, [](LegatoDialog* d) {
                      d->pTextBox1->SetValue(" 1 ");
                      d->pTextBox6->SetValue(" 03");
                  }));
    EXPECT_EQ(sent(), Commands{"LEGATO=1:1,8:1,100,3"});
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  expectEdit<CopyChannelDialog>(End::Ok, [](CopyChannelDialog* d) {
                      d->pTextBox1->SetValue("01");
                      d->pTextBox2->SetValue("3 ");
                      // A leading plus is accepted in the transpose box, so "+12" sends 12.
                      d->pTextBoxTranspose->SetValue("+12");
                  }));
    EXPECT_EQ(sent(), Commands{"COPYCHANNEL=1:1:1:8:1:3:12"});

    // With 53 bars known, start bar 54 is refused; the dialog stays open until Cancel, and the box
    // names the range 1 - 53.
    win->noBars = 53;
    wxString box;
    wxTEST_DIALOG(menu(ID_SET_VOLUME), guitest::Drive<SetVolumeDialog>([](SetVolumeDialog* d) {
                      d->pTextBox1->SetValue("54");
                      EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
                      guitest::click(d, PARAM_ID_CANCEL);
                      return d->GetReturnCode();
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(106) + "start bar must be in range 1 - 53");
    // The only frame sent is the temporary dump the dialog asked for; the refused OK sends no
    // SETVOLUME.
    EXPECT_EQ(sent(), Commands{guitest::kTempDump});
    // Set back to 0 before the channel checks, whose loop expects nothing sent at all.
    win->noBars = 0;

    // A one-channel field takes one whole number only.
    auto refused = [](auto* d) {
        EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
        guitest::click(d, PARAM_ID_CANCEL);
        return d->GetReturnCode();
    };
    // A range, two numbers and a signed number are each refused in a one-channel field, although
    // "+12" passed as a transpose above.
    for (const char* channel : {"1-2", "2 3", "+3"}) {
        wxTEST_DIALOG(menu(ID_LEGATO), guitest::Drive<LegatoDialog>([&](LegatoDialog* d) {
                          d->pTextBox6->SetValue(channel);
                          return refused(d);
                      }),
                      ExpectBox(&box));
        EXPECT_EQ(box, win->msg(106) + "channel must be numeric") << channel;
        wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                      guitest::Drive<CopyChannelDialog>([&](CopyChannelDialog* d) {
                          d->pTextBox1->SetValue(channel);
                          d->pTextBox2->SetValue("3");
                          return refused(d);
                      }),
                      ExpectBox(&box));
        // The copy dialog names its source channel in the message, unlike the legato dialog.
        EXPECT_EQ(box, win->msg(106) + "channel (source) must be numeric") << channel;
    }
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowVelocity, CancelAndTheCloseBoxSendNothing) {
    // Both ways of closing are tried on each of the three dialogs.
    for (End end : {End::Cancel, End::CloseBox}) {
        wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(end));
        wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(end));
        wxTEST_DIALOG(menu(ID_COPY_CHANNEL), expectEdit<CopyChannelDialog>(end));
        EXPECT_TRUE(menuEnabled(ID_LOAD));
    }
    EXPECT_TRUE(sent().empty());
}

// A failed OK shows its box and leaves nothing to send when the user then
// gives up.
TEST_F(WindowVelocity, AFailedOkThenCancelSendsNothing) {
    wxString box1, box2, box3;
    // Wraps a filler so it types and then asserts that OK was refused; expectEdit then ends the
    // dialog in the given way.
    auto failThen = [](auto fill) {
        return [fill](auto* d) {
            fill(d);
            EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
        };
    };
    wxTEST_DIALOG(menu(ID_SET_VOLUME),
                  expectEdit<SetVolumeDialog>(End::Cancel, failThen([](SetVolumeDialog* d) {
                                                  // A list separated by ";" is refused as not numeric,
                                                  // where "17" alone is refused by the 1 - 16 range
                                                  // check.
                                                  d->pTextBox6->SetValue("0;17");
                                              })),
                  ExpectBox(&box1));
    wxTEST_DIALOG(menu(ID_LEGATO),
                  expectEdit<LegatoDialog>(End::CloseBox, failThen([](LegatoDialog* d) {
                                               d->pTextBox6->SetValue("17");
                                           })),
                  ExpectBox(&box2));
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  expectEdit<CopyChannelDialog>(End::Cancel, failThen([](CopyChannelDialog*) {})),
                  ExpectBox(&box3));
    EXPECT_EQ(box1, win->msg(106) + "channel must be numeric");
    EXPECT_EQ(box2, win->msg(106) + "channel must be in range 1 - 16");
    EXPECT_EQ(box3, "Error: source ab dest. channel are the same");
    EXPECT_TRUE(sent().empty());
}

TEST_F(WindowVelocity, EndBarPresetFollowsOnlyABarInTheField) {
    // Seeds the stored preset, so each field below must leave "5" in place.
    config.add("aux", "tobar", "5");
    // An empty field, a bare beat and blanks hold no bar, so none of them stores one, even on
    // Cancel.
    for (const char* field : {"", ":3", "  "}) {
        win->endbarCtl->SetValue(field);
        wxTEST_DIALOG(menu(ID_SET_VOLUME), expectEdit<SetVolumeDialog>(End::Cancel));
        EXPECT_EQ(tobar(), "5") << "'" << field << "'";
    }
    // The bar is stored when the dialog opens, since Cancel still leaves "40".
    win->endbarCtl->SetValue("40:2");
    wxTEST_DIALOG(menu(ID_LEGATO), expectEdit<LegatoDialog>(End::Cancel));
    EXPECT_EQ(tobar(), "40");
    // The stored bar outlives the dialog: it is written with the configuration.
    win->endbarCtl->SetValue("");
    wxString preset;
    wxTEST_DIALOG(menu(ID_COPY_CHANNEL),
                  expectEdit<CopyChannelDialog>(End::Cancel, nullptr, &preset));
    // With the field empty, the stored "40" is still offered as the preset.
    EXPECT_EQ(preset, "40");
}

TEST_F(WindowVelocity, StatisticsGoOutForChannelsZeroToFifteenAndAreShown) {
    // Gives data for channels 0 and 9 and an empty reply for every other VOLSTATS request.
    fake.onCommand([this](const std::string& c) {
        if (c == "VOLSTATS=0") fake.reply("VOLSTATS=1 60 100 80 3");
        if (c == "VOLSTATS=9") fake.reply("VOLSTATS=10 64 64 64 1");
        if (c.rfind("VOLSTATS=", 0) == 0 && c != "VOLSTATS=0" && c != "VOLSTATS=9") {
            fake.reply("VOLSTATS=");
        }
    });
    win->textMsgs->Clear();
    menu(ID_VOL_STATS);
    Commands want;
    // One request per channel, numbered 0 to 15, in order.
    for (int i = 0; i < 16; ++i) want.push_back("VOLSTATS=" + std::to_string(i));
    EXPECT_EQ(sent(), want);
    // Replies come in through the event loop, so the test polls until they show. Only the two
    // replies with data appear, each shown under the VolStats spelling.
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->textMsgs->GetValue() == "VolStats=1 60 100 80 3\nVolStats=10 64 64 64 1\n";
    })) << win->textMsgs->GetValue();
    // Statistics open no dialog or box.
    EXPECT_TRUE(guitest::modalDialogs().empty());
    EXPECT_TRUE(menuEnabled(ID_LOAD));
}

// A play greys these items; their handlers, called past the menu, refuse.
TEST_F(WindowVelocity, RefusedWhileASongPlays) {
    press(ID_PLAY_BUTTON);
    ASSERT_EQ(win->playerState, PLAYER_PLAYING);
    // Drains the frames the play sent, so the check at the end sees only what the refused handlers
    // send.
    sent();
    win->endbarCtl->SetValue("9");
    // Each handler is called directly because its menu item is greyed.
    for (int id : {ID_SET_VOLUME, ID_COPY_CHANNEL, ID_LEGATO, ID_VOL_STATS}) {
        callHandlerOfGreyedItem(id);
    }
    auto boxes = guitest::modalDialogs();
    // One box per handler, all with the same message and caption.
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.message, win->msg(114));
        EXPECT_EQ(box.caption, win->msg(113));
    }
    EXPECT_TRUE(sent().empty());
    // The refused volume dialog never stored the "9" typed into the end-bar field.
    EXPECT_EQ(tobar(), "");
}

// A stretch as typed into a dialog's four boxes.
struct TypedStretch {
    // Texts in the order start bar, start beat, end bar, end beat, matching the order of the boxes
    // array.
    const char *startBar, *startBeat, *endBar, *endBeat;
};

// Types typed into D's boxes and presses OK, which must keep the dialog open
// with what was typed; then types mended and presses OK again. The code the
// dialog ends with.
template <class D>
int refusedThenMended(D* d, const std::array<wxTextCtrl * D::*, 4>& boxes,
                      const TypedStretch& typed, const TypedStretch& mended) {
    // Writes through the member pointers, so one helper serves dialogs whose boxes have different
    // names.
    auto type = [&](const TypedStretch& s) {
        const char* texts[] = {s.startBar, s.startBeat, s.endBar, s.endBeat};
        for (size_t i = 0; i < boxes.size(); ++i) (d->*boxes[i])->SetValue(texts[i]);
    };
    type(typed);
    EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
    const char* kept[] = {typed.startBar, typed.startBeat, typed.endBar, typed.endBeat};
    // A refused OK must leave every box as typed, not reset or trimmed.
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ((d->*boxes[i])->GetValue(), kept[i]);
    type(mended);
    // The second OK's result becomes the dialog's end code for Drive.
    return guitest::pressOk(d);
}

// With the song's bars counted from its dump (4/4, then 3/4 from bar 3 on;
// 9 bars), the velocity, legato, channel-copy and mix dialogs refuse a
// position the song lacks and a start after its end inside one bar with a
// box; the dialog stays open with what was typed, and once mended sends it.
TEST_F(WindowVelocity, RangeDialogsRefusePositionsTheSongLacks) {
    // Replaces what the dumps return before any dialog asks; the bar layout these events give is
    // the one in the comment above the test.
    songLines = {midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + "580404021808",
                 midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64",
                 midiUtils::makeEvent(1536, 0, 3, 1, 0, 0xff) + "580403021808",
                 midiUtils::makeEvent(4992, 0, 9, 1, 0, 0x80) + "3c00"};
    // The bar count agrees with the dump's nine bars, so bar checks pass and only beat checks
    // fail.
    win->noBars = 9;
    win->endbarCtl->SetValue("9");
    const std::string reversed = "Error: start beat > end beat";
    wxString box;

    // 2:3 to 2:2 is a start after the end inside bar 2; mending the end to 2:4 lets it through.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), guitest::Drive<SetVolumeDialog>([](SetVolumeDialog* d) {
                      return refusedThenMended<SetVolumeDialog>(
                          d,
                          {&SetVolumeDialog::pTextBox1, &SetVolumeDialog::pTextBox2,
                           &SetVolumeDialog::pTextBox3, &SetVolumeDialog::pTextBox4},
                          {"2", "3", "2", "2"}, {"2", "3", "2", "4"});
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, reversed);
    // The refused OK sends no SETVOLUME; after the dump only the mended frame goes out.
    EXPECT_EQ(sent(), (Commands{guitest::kTempDump, "SETVOLUME=2:3,2:4,85,A,1"}));

    // Bar 4 is in 3/4, so end beat 4 is refused with the range 1 - 3, and 4:3 passes.
    wxTEST_DIALOG(menu(ID_SET_VOLUME), guitest::Drive<SetVolumeDialog>([](SetVolumeDialog* d) {
                      return refusedThenMended<SetVolumeDialog>(
                          d,
                          {&SetVolumeDialog::pTextBox1, &SetVolumeDialog::pTextBox2,
                           &SetVolumeDialog::pTextBox3, &SetVolumeDialog::pTextBox4},
                          {"3", "1", "4", "4"}, {"3", "1", "4", "3"});
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(106) + "end beat must be in range 1 - 3");
    EXPECT_EQ(sent(), (Commands{guitest::kTempDump, "SETVOLUME=3:1,4:3,85,A,1"}));

    wxTEST_DIALOG(menu(ID_LEGATO), guitest::Drive<LegatoDialog>([](LegatoDialog* d) {
                      return refusedThenMended<LegatoDialog>(
                          d,
                          {&LegatoDialog::pTextBox1, &LegatoDialog::pTextBox2,
                           &LegatoDialog::pTextBox3, &LegatoDialog::pTextBox4},
                          {"2", "3", "2", "2"}, {"2", "2", "2", "3"});
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, reversed);
    EXPECT_EQ(sent(), (Commands{guitest::kTempDump, "LEGATO=2:2,2:3,100,1"}));

    wxTEST_DIALOG(
        menu(ID_COPY_CHANNEL), guitest::Drive<CopyChannelDialog>([](CopyChannelDialog* d) {
            // A destination of 2 differs from the default source, so the same-channel box does not
            // preempt the range check.
            d->pTextBox2->SetValue("2");
            return refusedThenMended<CopyChannelDialog>(
                d,
                {&CopyChannelDialog::pTextBoxFromBar, &CopyChannelDialog::pTextBoxFromBeat,
                 &CopyChannelDialog::pTextBoxToBar, &CopyChannelDialog::pTextBoxToBeat},
                {"2", "3", "2", "2"}, {"2", "3", "2", "4"});
        }),
        ExpectBox(&box));
    EXPECT_EQ(box, reversed);
    EXPECT_EQ(sent(), (Commands{guitest::kTempDump, "COPYCHANNEL=1:2:3:2:4:2:0"}));

    // The mix: a bar past the song, then a beat bar 3 lacks, then 3:3.
    const std::string other = dir + "/other.mid";
    // Gives the file chooser a file on disk to pick.
    testutil::writeFile(other, "MThd");
    wxString pastTheSong, beatTheBarLacks;
    // The chooser, the mix dialog and its two boxes are expected in that order.
    wxTEST_DIALOG(menu(ID_MIX_FILES), guitest::ChooseFile(wxString::FromUTF8(other)),
                  guitest::Drive<MixParamsDialog>([](MixParamsDialog* d) {
                      d->pTextBox1->SetValue("99");
                      EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
                      d->pTextBox1->SetValue("3");
                      // Bar 3 is in 3/4, so beat 9 is refused, and both boxes are kept as typed.
                      d->pTextBox2->SetValue("9");
                      EXPECT_EQ(guitest::pressOk(d), guitest::kStillOpen);
                      EXPECT_EQ(d->pTextBox1->GetValue(), "3");
                      EXPECT_EQ(d->pTextBox2->GetValue(), "9");
                      d->pTextBox2->SetValue("3");
                      return guitest::pressOk(d);
                  }),
                  ExpectBox(&pastTheSong), ExpectBox(&beatTheBarLacks));
    EXPECT_EQ(pastTheSong, win->msg(122));
    EXPECT_EQ(beatTheBarLacks, win->msg(122));
    // The mix frame carries the picked path, bar and beat, followed by a NOBARS request.
    EXPECT_EQ(sent(), (Commands{guitest::kTempDump, "MIX=" + other + "=3=3", "NOBARS"}));
}

}  // namespace
