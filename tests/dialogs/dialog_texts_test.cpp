// Every dialog shows each text whole on this toolkit: the labels, the
// buttons, the title, and every text box and list at the longest value it
// holds (a tick of eight digits, a three-digit tempo, all sixteen channels in
// a list, the longest instrument and device names).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/ControllerEventDialog.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/CreateEventsDialog.h"
#include "dialogs/EventEditorDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MidiInput.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "dialogs/TextEventDialog.h"
#include "engine/midiutils.h"
#include "platform/capture_out.h"
#include "platform/feed_in.h"
#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "tests/common/text_fits.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using testutil::entryRoom;
using testutil::textFits;

// A button's frame and padding, a check box's indicator, and the caption's
// buttons beside a title.
const int kButtonRoom = 12;
const int kCheckRoom = 20;
const int kTitleRoom = 96;

// The longest values of a dialog's text boxes and lists, beyond what they
// hold when the dialog opens.
using Longest = std::map<wxWindow*, std::vector<wxString>>;

class DialogTexts : public dialogtest::DialogTest {
protected:
    // Each control of d shows its texts whole.
    void expectWhole(const char* name, ParamDialog* d, Longest longest) {
        // Tags every failure below with the dialog's name, since one test checks many dialogs.
        SCOPED_TRACE(name);
        // The title must fit with kTitleRoom to spare beside it.
        EXPECT_TRUE(textFits(d, d->GetTitle(), kTitleRoom))
            << d->GetTitle() << " in " << d->GetSize().x;
        for (wxWindow* child : d->GetChildren()) {
            // longest is a by-value copy, so operator[] on a child without an entry only adds an
            // empty list locally. The list starts with the test's longest values for that control,
            // and the values the control holds now are added to it.
            std::vector<wxString> texts = longest[child];
            int room = 0;
            // entry stays set only for combo boxes and text boxes, whose room comes from entryRoom
            // for each text. Every other child uses a fixed room.
            auto* entry = dynamic_cast<wxControl*>(child);
            if (auto* combo = dynamic_cast<wxComboBox*>(child)) {
                // A combo box must fit every item of its list as well as its current value.
                for (const wxString& item : combo->GetStrings()) texts.push_back(item);
                texts.push_back(combo->GetValue());
            } else if (auto* box = dynamic_cast<wxTextCtrl*>(child)) {
                texts.push_back(box->GetValue());
            } else {
                entry = nullptr;
                texts.push_back(child->GetLabel());
                // Buttons and check boxes get their fixed extra room. Any other label, a static
                // text for one, must fit with none.
                if (dynamic_cast<wxButton*>(child)) room = kButtonRoom;
                if (dynamic_cast<wxCheckBox*>(child)) room = kCheckRoom;
                // A wrapped label has the height of its lines.
                if (dynamic_cast<wxStaticText*>(child)) {
                    // A label that wraps has a best height of several lines, and the control must
                    // be at least that tall.
                    EXPECT_LE(child->GetBestSize().y, child->GetSize().y) << child->GetLabel();
                }
            }
            for (const wxString& text : texts) {
                // Empty texts are skipped, since there is nothing in them to cut off.
                if (text.empty()) continue;
                int r = entry ? entryRoom(entry, text) : room;
                // The message gives the text's pixel width, the room added and the control's
                // width, showing how far it overflows.
                EXPECT_TRUE(textFits(child, text, r))
                    << "\"" << text << "\": " << child->GetTextExtent(text).x << " + " << r
                    << " in " << child->GetSize().x;
            }
        }
    }
};

// Builds each dialog in turn over a fresh folder holding the shipped instrument list, six
// controller names and substitute MIDI devices with long names, then checks every control's texts.
TEST_F(DialogTexts, EveryControlShowsItsLongestValueWhole) {
    QUORIN_NEED_DISPLAY();
    // Writing instruments.ini happens in a fresh folder, which TearDown leaves and removes.
    ASSERT_NO_FATAL_FAILURE(enterFreshFolder("quorin-texts"));
    std::ifstream shipped(std::string(QUORIN_SOURCE_DIR) + "/data/instruments.ini");
    std::stringstream instruments;
    instruments << shipped.rdbuf();
    // An empty read means the shipped file was not found, and the instrument lists would then test
    // nothing.
    ASSERT_FALSE(instruments.str().empty());
    testutil::writeFile("instruments.ini", instruments.str());
    // Controller names put into the configuration under section Controller2, keys ctl0 to ctl5.
    const char* controllers[] = {"Modulation 1",  "Volume 7",   "Pan 10",
                                 "Expression 11", "Sustain 64", "AllNotesOff 123"};
    for (int n = 0; n < 6; ++n) {
        config.add("Controller2", wxString::Format("ctl%d", n), controllers[n]);
    }
    const wxString longestInput = "USB MIDI Keyboard Controller MIDI 1";
    // Output device 0 is replaced by a capture device with the synth's name, and an input override
    // with the longest input name is set at index midiInDeviceCount(), so the recording dialog has
    // both names to show.
    ASSERT_TRUE(platform::setMidiOutOverride(
        0, std::make_shared<platform::CaptureDevice>(platform::kSynthDeviceName)));
    ASSERT_TRUE(platform::setMidiInOverride(
        platform::midiInDeviceCount(),
        std::make_shared<platform::FeedSource>(std::string(longestInput.utf8_str()))));
    // The widest bar and beat texts are the digits of the largest bar and beat midiUtils allows.
    const wxString bar = std::to_string(midiUtils::MAX_BAR);
    const wxString beat = std::to_string(midiUtils::MAX_BEAT);

    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        SetTempoDialog d(nullptr, &config, lang.get());
        expectWhole("tempo", &d,
                    {{d.pTextBox1, {bar}}, {d.pTextBox2, {beat}}, {d.pTextBox3, {"999"}}});
    }
    {
        SetMeasureDialog d(nullptr, &config, lang.get());
        expectWhole("time signature", &d, {{d.pTextBox1, {bar}}, {d.pTextBox2, {"12/16"}}});
    }
    {
        TextEventDialog d(nullptr, lang.get());
        expectWhole("text event", &d, {{d.pTextBox1, {bar}}, {d.pTextBox3, {beat}}});
    }
    {
        ProgramChangeDialog d(nullptr, lang.get());
        // 16 is the widest channel and 128 the widest program number as text.
        expectWhole("program change", &d,
                    {{d.pTextBox1, {bar}},
                     {d.pTextBox2, {"16"}},
                     {d.pTextBox3, {"16"}},
                     {d.pTextBox4, {"128"}}});
    }
    {
        ControllerEventDialog d(nullptr, &config, lang.get());
        expectWhole("controller", &d,
                    {{d.pTextBox1, {bar}},
                     {d.pTextBox1b, {beat}},
                     {d.pTextBox2, {"16"}},
                     {d.pTextBox3, {"127"}},
                     {d.pTextBox4, {"127"}}});
    }
    {
        SetVolumeDialog d(nullptr, &config, lang.get());
        // pTextBox6 must hold a single channel as well as a list of all sixteen.
        expectWhole("velocity", &d,
                    {{d.pTextBox1, {bar}},
                     {d.pTextBox2, {beat}},
                     {d.pTextBox3, {bar}},
                     {d.pTextBox4, {beat}},
                     {d.pTextBox5, {"-127"}},
                     {d.pTextBox6, {"16", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"}}});
    }
    {
        LegatoDialog d(nullptr, &config, lang.get());
        expectWhole("legato", &d,
                    {{d.pTextBox1, {bar}},
                     {d.pTextBox2, {beat}},
                     {d.pTextBox3, {bar}},
                     {d.pTextBox4, {beat}},
                     {d.pTextBox5, {"300"}},
                     {d.pTextBox6, {"16"}}});
    }
    {
        CopyChannelDialog d(nullptr, &config, lang.get());
        expectWhole("copy channel", &d,
                    {{d.pTextBox1, {"16"}},
                     {d.pTextBoxFromBar, {bar}},
                     {d.pTextBoxFromBeat, {beat}},
                     {d.pTextBoxToBar, {bar}},
                     {d.pTextBoxToBeat, {beat}},
                     {d.pTextBox2, {"16"}},
                     {d.pTextBoxTranspose, {"-127"}}});
    }
    {
        MixParamsDialog d(nullptr, lang.get());
        expectWhole("mix", &d, {{d.pTextBox1, {bar}}, {d.pTextBox2, {beat}}});
    }
    {
        MetroParamsDialog d(nullptr, lang.get(), 100);
        expectWhole("metronome", &d,
                    {{d.pTextBox1, {bar}}, {d.pTextBox2, {"12/16"}}, {d.pTextBox3, {"999"}}});
    }
    {
        // No extra values here: only the texts the dialog opens with are checked.
        LoadParamsDialog d(nullptr, lang.get(), 0);
        expectWhole("load options", &d, {});
    }
    {
        CreateEventsDialog d(nullptr, &config, lang.get(), "created.dmp");
        expectWhole(
            "event creator", &d,
            {{d.pTextBoxVel, {"127"}}, {d.pTextBoxEvNo, {"99999"}}, {d.pTextBoxRepeat, {"999"}}});
    }
    {
        // No dump to read: the editor's box is recorded, the controls stay.
        EventEditorDialog d(nullptr, &config, lang.get(), "missing.dmp", 0);
        // An event line at the largest tick, count, bar and beat, built by makeEvent with further
        // data digits appended: the longest text the hex box is given.
        const wxString line =
            midiUtils::makeEvent(midiUtils::MAX_TICK, midiUtils::MAX_COUNT, midiUtils::MAX_BAR,
                                 midiUtils::MAX_BEAT, 99, 0x99) +
            "7979";
        expectWhole("event editor", &d,
                    {{d.pTextBoxBar, {bar}},
                     {d.pTextBoxBeat, {beat}},
                     {d.pTextBoxTS, {"99999999"}},
                     {d.pComboBoxT, {"Note On", "Note Off"}},
                     {d.pTextBoxN, {"127"}},
                     {d.pTextBoxNN, {"C#"}},
                     {d.pTextBoxV, {"127"}},
                     {d.pTextBoxC, {"16"}},
                     {d.pTextBoxHEX, {line, "00001234 00003 0012 03 000000 903c64"}}});
    }
    {
        MidiInput d(nullptr, &config, lang.get());
        // The play button is checked with both of its labels, messages 163 and 164 of the language
        // file.
        expectWhole("recording", &d,
                    {{d.midiIDevNames, {longestInput}},
                     {d.midiODevNames, {platform::kSynthDeviceName}},
                     {d.pTextBoxBpm, {"999"}},
                     {d.pTextBoxZ, {"99"}},
                     {d.pTextBoxNB, {bar}},
                     {d.pButtonPlay, {text(163), text(164)}}});
    }
    // The device overrides and the box the event editor recorded are cleared, so later tests start
    // without them.
    platform::clearMidiInOverrides();
    platform::clearMidiOutOverrides();
    dialogtest::clearMessageBoxes();
}

}  // namespace
