// The beats of each bar as the inserting dialogs count them, and the beat
// each of them refuses, without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dvli.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/EventChecks.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/TextEventDialog.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"
#include "tests/common/test_util.h"

namespace {

// A signature line of bar, numerator/4, as the server numbers it.
std::string signature(unsigned long tick, unsigned bar, unsigned numerator) {
    char bytes[16];
    snprintf(bytes, sizeof bytes, "5804%02x021808", numerator);
    return midiUtils::makeEvent(tick, 0, bar, 1, 0, 0xff) + bytes;
}

std::string noteOn(unsigned long tick, unsigned bar) {
    return midiUtils::makeEvent(tick, 0, bar, 1, 0, 0x90) + "3c64";
}

// 4/4 to bar 9, 3/4 from bar 10 on; its last bar is 12.
void fourThenThree(DL_LIST* song) {
    song->append(signature(0, 1, 4).c_str());
    song->append(noteOn(0, 1).c_str());
    song->append(signature(6912, 10, 3).c_str());
    song->append(noteOn(8640, 12).c_str());
}

TEST(BarBeats, TheNumeratorInForceAtEachBar) {
    DL_LIST changes;
    fourThenThree(&changes);
    DL_LIST none;
    none.append(noteOn(0, 1).c_str());
    DL_LIST odd;
    odd.append(signature(0, 1, 0).c_str());
    odd.append(signature(960, 2, 120).c_str());
    // Two lines of one bar: the later one holds, as the server counts.
    odd.append(signature(1920, 3, 5).c_str());
    odd.append(signature(1920, 3, 2).c_str());
    struct Case {
        const char* name;
        BarBeats beats;
        std::vector<unsigned> bars, expected;
    } cases[] = {
        {"not known", BarBeats(), {1, 10, 9999}, {99, 99, 99}},
        {"opening only", BarBeats(3, &none), {1, 7}, {3, 3}},
        {"a change at bar 10", BarBeats(6, &changes), {1, 9, 10, 12, 13}, {4, 4, 3, 3, 3}},
        {"no song", BarBeats(7, nullptr), {1, 2}, {7, 7}},
        {"zero, beyond 99, two in a bar", BarBeats(4, &odd), {1, 2, 3, 4}, {1, 99, 2, 2}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.bars.size(); ++i) {
            EXPECT_EQ(c.beats.beatsIn(c.bars[i]), c.expected[i]) << c.name << ", bar " << c.bars[i];
        }
    }
    // A bar that was not read counts up to 99.
    EXPECT_EQ(BarBeats(3, &changes).beatsIn(0), 99u);
    EXPECT_EQ(BarBeats(3, &changes).rangeText(10), "beat must be in range 1 - 3");
}

TEST(BarBeats, ReadFromADumpFile) {
    std::string dir = testutil::makeTempDir("quorin-barbeats");
    DL_LIST song;
    fourThenThree(&song);
    std::string path = dir + "/song.dmp";
    ASSERT_EQ(midiUtils::writeDump(path.c_str(), &song, 1, 192), 0);
    BarBeats beats;
    EXPECT_TRUE(beats.readDump(path.c_str(), 4));
    EXPECT_EQ(beats.beatsIn(9), 4u);
    EXPECT_EQ(beats.beatsIn(10), 3u);
    // A dump that cannot be read leaves the beats unknown.
    EXPECT_FALSE(beats.readDump((dir + "/missing.dmp").c_str(), 4));
    EXPECT_FALSE(beats.known());
    EXPECT_EQ(beats.beatsIn(10), 99u);
    testutil::removeTree(dir);
}

// Each inserting dialog, and the mix dialog, refuses a beat its bar lacks,
// counted by the signature in force there: before a change, after it in a
// middle bar, and in the last bar.
TEST(PositionChecks, BeatsStopAtTheNumeratorOfTheirBar) {
    DL_LIST song;
    fourThenThree(&song);
    const BarBeats beats(4, &song);
    const unsigned lastBar = 12;
    struct Case {
        const char *bar, *beat;
        const char* refusal;  // nullptr when it passes
    } cases[] = {
        {"9", "4", nullptr},
        {"9", "5", "beat must be in range 1 - 4"},
        {"10", "3", nullptr},
        {"10", "4", "beat must be in range 1 - 3"},
        {"10", "5", "beat must be in range 1 - 3"},
        {"12", "3", nullptr},
        {"12", "4", "beat must be in range 1 - 3"},
        // A bar past the end: the beat is only held to 1 - 99.
        {"13", "4", nullptr},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.bar) + ":" + c.beat;
        bool barPasses = std::string(c.bar) != "13";
        CheckNotices expected;
        if (!barPasses) expected.push_back(syntaxNotice("bar must be in range 1 - 12"));
        if (c.refusal) expected.push_back(syntaxNotice(c.refusal));
        bool passes = expected.empty();

        wxString result;
        EXPECT_EQ(checkTempoEvent(c.bar, c.beat, "90", &result, lastBar, beats), expected) << name;
        EXPECT_EQ(result.empty(), !passes) << name;

        ControllerEvent controller;
        CheckNotices notices;
        EXPECT_EQ(checkControllerEvent(c.bar, c.beat, "1", false, "7", "100", &controller, &notices,
                                       lastBar, beats),
                  passes)
            << name;
        EXPECT_EQ(notices, expected) << name;

        ProgramChange program;
        int errors = (barPasses ? 0 : 1) + (c.refusal ? 1 : 0);
        EXPECT_EQ(checkProgramChange(c.bar, c.beat, "1", "5", &program, lastBar, beats), errors)
            << name;

        unsigned mixBar = 1, mixBeat = 1;
        EXPECT_EQ(checkMixParams(c.bar, c.beat, &mixBar, &mixBeat, lastBar, beats), errors) << name;

        std::vector<wxString> texts;
        for (const CheckNotice& n : expected) texts.push_back(n.text);
        EXPECT_EQ(checkTextEvent("x", std::stoul(c.bar), std::stoul(c.beat), lastBar, beats), texts)
            << name;
    }
}

}  // namespace
