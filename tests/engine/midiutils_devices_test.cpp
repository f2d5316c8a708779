/*
 * Checks the device listing helpers against capture devices installed over the first device
 * numbers. Covered are the count, the newline-ended list of names, a name by number (empty outside
 * the list), a number by name, and filling a combo box from such a list. Tests that need an exact
 * device set skip on machines that list more outputs than they install.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/midiutils.h"
#include "platform/midi_out.h"

namespace {

// Stands in for a combo box: records what fillComboBox does to it.
struct FakeCombo {
    // items holds the appended texts in order; selection is the last index set and selections
    // counts SetSelection calls.
    std::vector<std::string> items;
    int selection = -1;
    int selections = 0;
    void Append(const wxString& s) { items.push_back(s.ToStdString()); }
    void SetSelection(int n) {
        selection = n;
        ++selections;
    }
};

class MidiUtilsDevices : public ::testing::Test {
protected:
    // Gives the machine exactly the devices named, when it has no more than that.
    void useDevices(const std::vector<std::string>& names) {
        // Overrides replace only numbers 0 to n - 1, so extra real devices would show up in the
        // counts and names.
        if (platform::midiOutDeviceCount() > static_cast<int>(names.size()))
            GTEST_SKIP() << "this machine lists more output devices";
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(platform::setMidiOutOverride(
                static_cast<int>(i), std::make_shared<platform::CaptureDevice>(names[i])));
        }
    }
    void TearDown() override { platform::clearMidiOutOverrides(); }
};

TEST_F(MidiUtilsDevices, NamesOfAllDevices) {
    useDevices({"A", "B"});
    // GTEST_SKIP and ASSERT inside the helper only leave the helper, so the test has to check and
    // return itself.
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(midiUtils::getNumberMidiDevices(), 2);
    EXPECT_EQ(midiUtils::getMidiDeviceNames(), "A\nB\n");
    struct Case {
        int dev;
        const char* name;
    } cases[] = {{0, "A"}, {1, "B"}, {2, ""}, {5, ""}, {-1, ""}};
    for (const Case& c : cases) EXPECT_EQ(midiUtils::getMidiDeviceName(c.dev), c.name) << c.dev;
}

TEST_F(MidiUtilsDevices, DeviceNumberOfAName) {
    useDevices({"A", "B", "B"});
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        const char* name;
        int dev;
    } cases[] = {{"A", 0}, {"B", 2}, {"Z", 0}, {"", 0}, {"a", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(midiUtils::getMidiDeviceNo(wxString(c.name)), c.dev) << c.name;
}

TEST(MidiUtilsDeviceNames, TheSynthesizerIsAlwaysThere) {
    ASSERT_GE(midiUtils::getNumberMidiDevices(), 1);
    EXPECT_EQ(midiUtils::getMidiDeviceName(0), platform::kSynthDeviceName);
    EXPECT_EQ(
        midiUtils::getMidiDeviceNames().rfind(std::string(platform::kSynthDeviceName) + "\n", 0),
        0u);
}

TEST(MidiUtilsDeviceNames, FillComboBox) {
    struct Case {
        const char* contents;
        std::vector<std::string> items;
    } cases[] = {
        {"A\nB\n", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"\nA\n\nB\n", {"A", "B"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        FakeCombo combo;
        midiUtils::fillComboBox(&combo, wxString(c.contents));
        EXPECT_EQ(combo.items, c.items) << c.contents;
        // Blank lines and a missing final newline give no empty items; selection is expected to
        // end on 0 after one SetSelection call per item.
        EXPECT_EQ(combo.selection, c.items.empty() ? -1 : 0);
        EXPECT_EQ(combo.selections, static_cast<int>(c.items.size()));
    }
    // A null combo box must be accepted without a crash.
    midiUtils::fillComboBox(static_cast<FakeCombo*>(nullptr), wxString("A\n"));
}

TEST(MidiUtilsDeviceNames, CopyrightTextNamesTheProgram) {
    std::string text = midiUtils::getCopyrightText();
    EXPECT_NE(text.find("Quorin"), std::string::npos);
    EXPECT_LT(text.size(), 128u);  // fits a one-byte length in a MIDI file
    EXPECT_EQ(text.find_first_of("=\r\n"), std::string::npos);
}

}  // namespace
