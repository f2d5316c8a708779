// The recording dialog on screen: takes started and stopped with its button
// from a fed input port, the metronome's bar and the event gauge, and OK,
// Cancel and the close box before, during and after a take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/MidiInput.h"
#include "platform/midi_error.h"
#include "platform/timer.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/dialogs/record_env.h"

namespace {

using dialogtest::click;
using dialogtest::closeBox;
using dialogtest::DialogEnd;
using dialogtest::kThreeEnds;
using dialogtest::runModal;
using recordtest::takeHead;
using recordtest::takeLine;

// Name of the take file the tests read back; SetUp's fresh folder makes sure it is absent when
// each test begins.
const char* const kTake = "_quorin3_.dmp";

// Each test drives a real modal dialog through runModal steps, feeding the input port by hand and
// moving the metronome with a manual clock.
class MidiInputTest : public dialogtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fresh folder keeps a take file or log left by an earlier test from satisfying or
        // spoiling the file checks.
        ASSERT_NO_FATAL_FAILURE(enterFreshFolder("quorin-midiinput"));
        // gaugeRange is static and carries over from one dialog to the next, as the gauge test
        // shows, so it is put back to 100 before each test.
        MidiInput::gaugeRange = 100;
    }
    void TearDown() override {
        // Members are destroyed only after TearDown returns, so the dialog is reset here to be
        // gone before the base TearDown runs.
        dialog.reset();
        DialogTest::TearDown();
    }

    // A dialog recording from the fed port.
    MidiInput* open() {
        // Assigning destroys any dialog from an earlier loop pass, so each pass starts with the
        // dialog's defaults; the fixture keeps ownership of the returned pointer.
        dialog = std::make_unique<MidiInput>(nullptr, nullptr, lang.get());
        // Selects the fed port by its index, so play opens the port the tests feed.
        dialog->midiIDevNames->SetSelection(dev.inputDev);
        return dialog.get();
    }
    void feed(uint32_t ms, const recordtest::Bytes& bytes) {
        // feedAt reports whether the port took the bytes; false here means no take had the port
        // open.
        EXPECT_TRUE(dev.input->feedAt(ms, bytes));
    }
    // Message boxes shown so far; loops clear them between passes with clearMessageBoxes.
    std::vector<wxString> boxes() { return dialogtest::messageBoxes(); }
    // Handles the updates the recording threads queued. A dialog that has
    // just appeared may still be busy drawing itself for a while before its
    // loop gets to them.
    void delivered() { wxTheApp->ProcessPendingEvents(); }

    // The metronome advances only when a test calls tick, and runningTimers counts the timers
    // still live on this clock.
    platform::ManualClock clock;
    // Supplies the fed input port with its index and a thru output port that counts how often it
    // is opened.
    recordtest::RecordDevices dev;
    std::unique_ptr<MidiInput> dialog;
};

TEST_F(MidiInputTest, LayoutPortsByTheirOwnNamesAndTheThreeEnds) {
    QUORIN_NEED_DISPLAY();
    // Each pass opens a fresh dialog and ends it one of the three ways without ever starting a
    // take.
    for (const DialogEnd& c : kThreeEnds) {
        MidiInput* d = open();
        EXPECT_EQ(d->GetTitle(), text(156));
        // The layout's width is widened where a text needs more.
        EXPECT_GE(d->GetSize().x, 355);
        // Unlike the width, the height is fixed.
        EXPECT_EQ(d->GetSize().y, 280);
        EXPECT_EQ(d->pStaticIMID->GetLabel(), text(161));
        EXPECT_EQ(d->pStaticOMID->GetLabel(), text(166));
        EXPECT_EQ(d->pStaticBpm->GetLabel(), text(120));
        EXPECT_EQ(d->pStaticZ->GetLabel(), text(162));
        EXPECT_EQ(d->pStaticNB->GetLabel(), text(118));
        // The port lists hold exactly as many entries as the platform reports.
        ASSERT_EQ(static_cast<int>(d->midiIDevNames->GetCount()), platform::midiInDeviceCount());
        EXPECT_EQ(d->midiIDevNames->GetString(dev.inputDev), "Keyboard One");
        ASSERT_EQ(static_cast<int>(d->midiODevNames->GetCount()), platform::midiOutDeviceCount());
        EXPECT_EQ(d->midiODevNames->GetString(0), "Monitor");
        EXPECT_EQ(d->midiODevNames->GetSelection(), 0);
        // Defaults before any take are 100 bpm, 4 beats a bar and bar 0.
        EXPECT_EQ(d->pTextBoxBpm->GetValue(), "100");
        EXPECT_EQ(d->pTextBoxZ->GetValue(), "4");
        EXPECT_EQ(d->pTextBoxNB->GetValue(), "0");
        EXPECT_EQ(d->pTextBoxNB->GetBackgroundColour(), wxColour(255, 200, 200));
        EXPECT_EQ(d->pButtonPlay->GetId(), RECORD_ID_PLAY);
        EXPECT_EQ(d->pButtonPlay->GetLabel(), text(163));
        EXPECT_EQ(d->pButtonPlay->GetBackgroundColour(), wxColour(0, 255, 0));
        EXPECT_EQ(d->pGauge->GetId(), RECORD_ID_GAUGE);
        EXPECT_EQ(d->pGauge->GetRange(), 100);
        EXPECT_EQ(d->pButton1->GetId(), PARAM_ID_OK);
        EXPECT_EQ(d->pButton1->GetLabel(), text(22));
        EXPECT_EQ(d->pButton2->GetId(), PARAM_ID_CANCEL);
        EXPECT_EQ(d->pButton2->GetLabel(), text(23));
        EXPECT_EQ(d->GetBackgroundColour(), wxColour(40, 255, 255));
        // The single step ends the dialog with this pass's button, and runModal returns the code
        // that ending gives.
        EXPECT_EQ(runModal(d, {[&] { dialogtest::endWith(d, c.button); }}), c.code);
        // No take exists when play was never pressed.
        EXPECT_FALSE(d->tookTake());
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(testutil::fileExists(kTake));
    // After three dialogs no take file exists, but the dialog has written its log.
    EXPECT_TRUE(testutil::fileExists("midiinput.log"));
}

TEST_F(MidiInputTest, ATakeWithTheBarCounterAndTheGaugeThenOK) {
    QUORIN_NEED_DISPLAY();
    MidiInput* d = open();
    // At 125 bpm a beat lasts 60000 / 125 = 480 ms, so a four-beat bar lasts 1920 ms.
    d->pTextBoxBpm->SetValue("125");
    int steps = 0;
    int code = runModal(d,
                        {[&] {
                             click(d, RECORD_ID_PLAY);
                             EXPECT_EQ(d->isStarted, 1);
                             EXPECT_EQ(d->pButtonPlay->GetLabel(), text(164));
                             EXPECT_EQ(d->pButtonPlay->GetBackgroundColour(), wxColour(255, 0, 0));
                             EXPECT_TRUE(dev.input->isOpen());
                             // The bar counter reads 1 as soon as the take starts, before the
                             // clock moves.
                             EXPECT_EQ(d->pTextBoxNB->GetValue(), "1");
                             clock.tick(1920);  // four beats of 480 ms
                         },
                         [&] {
                             // The bar change caused by the tick is queued from the recording
                             // side, so it shows only once pending events are handled.
                             delivered();
                             EXPECT_EQ(d->pTextBoxNB->GetValue(), "2");
                             // These feeds come 80 ms and 1080 ms after the bar that began at 1920
                             // ms; the expected take lines below carry 40 and 540 for them.
                             feed(2000, {0x90, 0x3c, 0x64});
                             feed(3000, {0x80, 0x3c, 0x00});
                         },
                         [&] {
                             delivered();
                             EXPECT_EQ(d->pTextBoxNB->GetValue(), "1") << "the take starts bar 1";
                             // The gauge counts events: two were fed.
                             EXPECT_EQ(d->pGauge->GetValue(), 2);
                             click(d, RECORD_ID_PLAY);
                             EXPECT_EQ(d->isStarted, 0);
                             EXPECT_EQ(d->pButtonPlay->GetLabel(), text(163));
                             EXPECT_EQ(d->pButtonPlay->GetBackgroundColour(), wxColour(0, 255, 0));
                             EXPECT_FALSE(dev.input->isOpen());
                             // Stopping closes the input port and keeps the take.
                             EXPECT_TRUE(d->tookTake());
                         },
                         [&] { click(d, PARAM_ID_OK); }},
                        &steps);
    // Four shows that every step ran rather than the dialog ending early.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_TRUE(d->tookTake());
    EXPECT_TRUE(boxes().empty());
    // The first note came 80 ms after the fifth click (1920 ms), which is tick 0.
    EXPECT_EQ(testutil::dumpEventLines(kTake),
              (std::vector<std::string>{takeHead(125, 4)[0], takeHead(125, 4)[1],
                                        takeLine(40, 0, 1, 1, "903c64"),
                                        takeLine(540, 1, 1, 3, "803c00")}));
}

// While a take runs, OK, Cancel and the close box show message 165 and the
// take goes on; once it is stopped each ends the dialog with its own code.
TEST_F(MidiInputTest, NoEndWhileRecording) {
    QUORIN_NEED_DISPLAY();
    for (const DialogEnd& c : kThreeEnds) {
        // Cleared so each pass counts only its own four boxes.
        dialogtest::clearMessageBoxes();
        MidiInput* d = open();
        // Ends the dialog with this pass's button, whichever of the three ways it is.
        auto end = [&] { dialogtest::endWith(d, c.button); };
        int code = runModal(d, {[&] { click(d, RECORD_ID_PLAY); },
                                [&] {
                                    feed(10, {0x90, 0x3c, 0x64});
                                    // Each of these three refused ends raises one box, and the
                                    // take keeps running.
                                    click(d, PARAM_ID_OK);
                                    click(d, PARAM_ID_CANCEL);
                                    closeBox(d);
                                },
                                [&] {
                                    EXPECT_TRUE(d->IsModal());
                                    EXPECT_EQ(d->isStarted, 1);
                                    EXPECT_TRUE(d->recorder.isRecording());
                                    // A second event goes in, then the end is tried once more
                                    // while recording, which gives the fourth box.
                                    feed(20, {0x80, 0x3c, 0x00});
                                    end();
                                },
                                [&] {
                                    EXPECT_TRUE(d->IsModal());
                                    // Only after play stops the take does the same end close the
                                    // dialog.
                                    click(d, RECORD_ID_PLAY);
                                    end();
                                }});
        EXPECT_EQ(code, c.code);
        // Three boxes come from the second step and one from the third.
        EXPECT_EQ(boxes(), std::vector<wxString>(4, text(165)));
        // Both events survive the refused ends.
        EXPECT_EQ(d->recorder.eventCount(), 2u);
        EXPECT_TRUE(d->tookTake()) << "the window loads it only after OK";
    }
}

// A close that cannot be refused ends the take unwritten, while input still
// pours in from another thread; nothing reaches the dialog once it is gone.
TEST_F(MidiInputTest, AForcedCloseEndsTheTakeUnwritten) {
    QUORIN_NEED_DISPLAY();
    MidiInput* d = open();
    // stop ends the feeder's loop; fed counts only the feeds the port accepted.
    std::atomic<bool> stop{false};
    std::atomic<int> fed{0};
    std::thread feeder;
    int code = runModal(d, {[&] {
                                click(d, RECORD_ID_PLAY);
                                // The feeder runs on its own thread with rising times until told
                                // to stop, so input keeps arriving across the close and the
                                // dialog's destruction.
                                feeder = std::thread([&] {
                                    for (uint32_t i = 0; !stop; ++i) {
                                        if (dev.input->feedAt(i, {0x90, 0x3c, 0x64})) ++fed;
                                    }
                                });
                            },
                            [&] {
                                while (fed < 1000) std::this_thread::yield();
                                // Waits for at least 1000 accepted events, then forces a close
                                // that, unlike the close box in the previous test, cannot be
                                // refused.
                                d->Close(true);
                            }});
    EXPECT_EQ(code, PARAM_CLOSED);
    EXPECT_EQ(d->isStarted, 0);
    // A forced close discards the take.
    EXPECT_FALSE(d->tookTake());
    EXPECT_FALSE(dev.input->isOpen());
    // The dialog is destroyed while the feeder is still running.
    dialog.reset();
    // A feed that was under way at the close may still count once.
    const int after = fed;
    // For 20 ms the feeder keeps trying; feeds the closed port refuses do not raise fed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(fed - after, 1) << "nothing is delivered after the close";
    // The feeder stops only after the check, so it ran past the close and the destruction.
    stop = true;
    feeder.join();
    // Handles anything queued before the close; none of it may reach the destroyed dialog.
    wxTheApp->ProcessPendingEvents();
    // No take file is written.
    EXPECT_FALSE(testutil::fileExists(kTake));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MidiInputTest, SettingsOutsideTheLimitsDoNotStart) {
    QUORIN_NEED_DISPLAY();
    // Tempo text, beats-per-bar text, and whether play should start with them.
    struct Case {
        const char* bpm;
        const char* beats;
        bool starts;
    } cases[] = {{"0", "4", false},     {"abc", "4", false}, {"-5", "4", false},
                 {"70000", "4", false}, {"100", "0", false}, {"100", "100", false},
                 {"", "", true},        {"300", "99", true}};
    // These cases show 300 bpm and 99 beats accepted, while 0, negative, non-numeric and 70000
    // bpm, and 0 or 100 beats, are refused; empty texts start too.
    for (const Case& c : cases) {
        dialogtest::clearMessageBoxes();
        MidiInput* d = open();
        d->pTextBoxBpm->SetValue(c.bpm);
        d->pTextBoxZ->SetValue(c.beats);
        int code = runModal(d, {[&] {
                                    click(d, RECORD_ID_PLAY);
                                    EXPECT_EQ(d->isStarted, c.starts ? 1 : 0) << c.bpm;
                                    EXPECT_EQ(dev.input->isOpen(), c.starts) << c.bpm;
                                    // One event gives the take a single line after its header.
                                    if (c.starts) feed(0, {0x90, 0x3c, 0x64});
                                    if (c.starts) click(d, RECORD_ID_PLAY);
                                },
                                [&] { click(d, PARAM_ID_OK); }});
        EXPECT_EQ(code, PARAM_OK);
        EXPECT_EQ(d->tookTake(), c.starts);
        if (c.starts) {
            EXPECT_TRUE(boxes().empty());
            // The expected header is built from whatever readTempo and readBeatsPerBar make of the
            // same texts, empty ones included, since those reads must succeed.
            unsigned bpm = 0, beats = 0;
            ASSERT_TRUE(Recorder::readTempo(c.bpm, &bpm));
            ASSERT_TRUE(Recorder::readBeatsPerBar(c.beats, &beats));
            std::vector<std::string> lines = testutil::dumpEventLines(kTake);
            // Two header lines plus the one event.
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0], takeHead(bpm, beats)[0]);
            EXPECT_EQ(lines[1], takeHead(bpm, beats)[1]);
        } else {
            // A refused setting shows message 122 once and leaves the take unstarted.
            EXPECT_EQ(boxes(), std::vector<wxString>{text(122)}) << c.bpm << " " << c.beats;
        }
    }
}

TEST_F(MidiInputTest, NoInputPortAtAll) {
    QUORIN_NEED_DISPLAY();
    // Drops the fed port's override.
    platform::clearMidiInOverrides();
    MidiInput* d = open();
    // A machine with ports of its own stands in for one without them.
    d->midiIDevNames->Clear();
    int code = runModal(d, {[&] {
                                click(d, RECORD_ID_PLAY);
                                // With no port in the list, play stays idle and its label
                                // unchanged.
                                EXPECT_EQ(d->isStarted, 0);
                                EXPECT_EQ(d->pButtonPlay->GetLabel(), text(163));
                            },
                            [&] { click(d, PARAM_ID_OK); }});
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_FALSE(d->tookTake());
    // Exactly one box, the no-input text.
    EXPECT_EQ(boxes(), std::vector<wxString>{RECORD_NO_INPUT_TEXT});
    // The metronome never started a timer.
    EXPECT_EQ(clock.runningTimers(), 0);
    // The thru output port was never opened.
    EXPECT_EQ(dev.thru->openCount(), 0);
}

// The port disappears during a take: the take keeps what came; the next take
// cannot open the port, says why, and the take before stays.
TEST_F(MidiInputTest, APortThatDisappears) {
    QUORIN_NEED_DISPLAY();
    MidiInput* d = open();
    int code = runModal(d, {[&] {
                                click(d, RECORD_ID_PLAY);
                                feed(5, {0x90, 0x3c, 0x64});
                                // A null override makes the fed port vanish mid-take.
                                ASSERT_TRUE(platform::setMidiInOverride(dev.inputDev, nullptr));
                            },
                            [&] {
                                // The take is still running after the port is gone.
                                EXPECT_EQ(d->isStarted, 1);
                                // Stopping keeps the event that came before the removal.
                                click(d, RECORD_ID_PLAY);
                                EXPECT_TRUE(d->tookTake());
                            },
                            [&] {
                                // A second start cannot open the vanished port; it shows the
                                // bad-device error text and stays stopped.
                                click(d, RECORD_ID_PLAY);
                                EXPECT_EQ(d->isStarted, 0);
                            },
                            [&] { click(d, PARAM_ID_OK); }});
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_TRUE(d->tookTake());
    EXPECT_EQ(boxes(), std::vector<wxString>{
                           wxString::FromUTF8(platform::midiErrorText(platform::kMidiBadDevice))});
    // Two header lines plus the single event fed at 5, so the failed second start did not replace
    // the take.
    EXPECT_EQ(testutil::dumpEventLines(kTake).size(), 3u);
}

TEST_F(MidiInputTest, ATakeThatCannotBeWrittenSaysSo) {
    QUORIN_NEED_DISPLAY();
    // A directory at the take's name keeps a file from being written there.
    ASSERT_EQ(mkdir(kTake, 0700), 0);
    // A file inside keeps the directory non-empty, so it cannot simply be removed.
    testutil::writeFile(std::string(kTake) + "/keep", "x");
    MidiInput* d = open();
    int code = runModal(d, {[&] {
                                click(d, RECORD_ID_PLAY);
                                feed(5, {0x90, 0x3c, 0x64});
                                // The take is stopped in the same step it was started.
                                click(d, RECORD_ID_PLAY);
                            },
                            [&] { click(d, PARAM_ID_OK); }});
    EXPECT_EQ(code, PARAM_OK);
    // A take that could not be written is not kept.
    EXPECT_FALSE(d->tookTake());
    // The box gives the failure text followed by the take's path.
    EXPECT_EQ(boxes(),
              std::vector<wxString>{wxString(RECORD_WRITE_FAILED_TEXT) + "./_quorin3_.dmp"});
}

// The gauge's range doubles when the count reaches it, and the next dialog
// starts with the range the last one left; a flood of input from another
// thread reaches the gauge whole.
TEST_F(MidiInputTest, GaugeRangeGrowsAndAFloodReachesIt) {
    QUORIN_NEED_DISPLAY();
    MidiInput* d = open();
    int code = runModal(d, {[&] {
                                click(d, RECORD_ID_PLAY);
                                // 120 events go in while the gauge's range is 100.
                                for (uint32_t i = 0; i < 120; ++i) feed(i, {0x90, 0x3c, 0x64});
                            },
                            [&] {
                                delivered();
                                EXPECT_EQ(d->pGauge->GetValue(), 120);
                                // The count reached 100, so the range doubled once, to 200.
                                EXPECT_EQ(d->pGauge->GetRange(), 200);
                                click(d, RECORD_ID_PLAY);
                            },
                            [&] { click(d, PARAM_ID_CANCEL); }});
    EXPECT_EQ(code, PARAM_CANCEL);
    // The static range keeps 200 even though the dialog ended with Cancel.
    EXPECT_EQ(MidiInput::gaugeRange, 200u);

    const uint32_t kMessages = 100000;
    d = open();
    // The next dialog starts with the range the last one left.
    EXPECT_EQ(d->pGauge->GetRange(), 200);
    code = runModal(d, {[&] {
                            click(d, RECORD_ID_PLAY);
                            // Feeds from another thread with times of i / 10, so ten events share
                            // each millisecond.
                            std::thread feeder([&] {
                                for (uint32_t i = 0; i < kMessages; ++i) {
                                    dev.input->feedAt(i / 10, {0x90, 0x3c, 0x64});
                                }
                            });
                            // Joined within the step, so every event is fed before the next step
                            // runs.
                            feeder.join();
                        },
                        [&] {
                            delivered();
                            EXPECT_EQ(d->pGauge->GetValue(), static_cast<int>(kMessages));
                            // Doubling from 200: 400, 800, 1600, 3200, 6400, 12800, 25600, 51200;
                            // the count reaching 51200 gives 102400, which 100000 never reaches.
                            EXPECT_EQ(d->pGauge->GetRange(), 102400);
                            click(d, RECORD_ID_PLAY);
                        },
                        [&] { click(d, PARAM_ID_OK); }});
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_TRUE(d->tookTake());
    // Two header lines plus one line for each event.
    EXPECT_EQ(testutil::dumpEventLines(kTake).size(), kMessages + 2);
}

}  // namespace
