#include <gtest/gtest.h>

#include <string>

#include "app/PlaySettings.h"
#include "base/dvli.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"
#include "tests/engine/loop_rows.h"

namespace {

using namespace quorinapp;

struct SettingCase {
    PlaySetting setting;
    const char* value;
    bool send;
    std::string sentValue;  // after "=", empty for the keyword alone
    bool syntaxError;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << settingRule(c.setting).keyword << " \"" << c.value << '"';
}

class SettingTest : public ::testing::TestWithParam<SettingCase> {};

// The song's bars: four beats each.
const BarBeats& fourFour() {
    static const BarBeats beats(4, nullptr);
    return beats;
}

TEST_P(SettingTest, Outcome) {
    const SettingCase& c = GetParam();
    SettingOutcome out = evaluateSetting(c.setting, wxString::FromUTF8(c.value), fourFour);
    EXPECT_EQ(out.send, c.send);
    EXPECT_EQ(out.value, c.sentValue);
    EXPECT_EQ(out.syntaxError, c.syntaxError);
}

INSTANTIATE_TEST_SUITE_P(
    EmptyFields, SettingTest,
    ::testing::Values(SettingCase{SETTING_SPEED, "", true, "100", false},
                      SettingCase{SETTING_TRANSPOSITION, "", true, "0", false},
                      SettingCase{SETTING_STARTBAR, "", true, "1", false},
                      // The field's own default is 9999, an emptied field sends 99999.
                      SettingCase{SETTING_ENDBAR, "", true, "99999", false},
                      SettingCase{SETTING_COUNTIN, "", true, "0", false},
                      SettingCase{SETTING_FILTER, "", true, "0", false},
                      SettingCase{SETTING_VOLUME, "", true, "100", false},
                      SettingCase{SETTING_DYNAMICS, "", true, "", false},
                      SettingCase{SETTING_RITARDANDO, "", true, "", false},
                      SettingCase{SETTING_LOOPS, "", true, "", false},
                      // A controller key without value sends nothing.
                      SettingCase{SETTING_CONTROLLER, "", false, "", false}));

INSTANTIATE_TEST_SUITE_P(
    FilledFields, SettingTest,
    ::testing::Values(SettingCase{SETTING_SPEED, "80", true, "80", false},
                      SettingCase{SETTING_SPEED, "+5", false, "", true},
                      // A bad transposition still sends 0.
                      SettingCase{SETTING_TRANSPOSITION, "x", true, "0", true},
                      SettingCase{SETTING_TRANSPOSITION, "-12", true, "-12", false},
                      SettingCase{SETTING_STARTBAR, "3:2", true, "3:2", false},
                      SettingCase{SETTING_STARTBAR, "three", false, "", true},
                      SettingCase{SETTING_ENDBAR, "12", true, "12", false},
                      SettingCase{SETTING_ENDBAR, "1-2", false, "", true},
                      SettingCase{SETTING_COUNTIN, "2", true, "2", false},
                      SettingCase{SETTING_COUNTIN, "-1", false, "", true},
                      SettingCase{SETTING_FILTER, "1,10", true, "1,10", false},
                      SettingCase{SETTING_FILTER, "a", false, "", true},
                      SettingCase{SETTING_VOLUME, "80", true, "80", false},
                      SettingCase{SETTING_VOLUME, "loud", false, "", true},
                      SettingCase{SETTING_DYNAMICS, "p:1", true, "p:1", false},
                      SettingCase{SETTING_DYNAMICS, "x", false, "", true},
                      SettingCase{SETTING_RITARDANDO, "q", false, "", true},
                      // The letter after each range, as the help page writes them.
                      SettingCase{SETTING_DYNAMICS, "3:2-4:4c,9-12p", true, "3:2-4:4c,9-12p",
                                  false},
                      SettingCase{SETTING_RITARDANDO, "9-12r", true, "9-12r", false},
                      SettingCase{SETTING_RITARDANDO, "r9-12", true, "r9-12", false},
                      SettingCase{SETTING_RITARDANDO, "9-12", false, "", true},
                      SettingCase{SETTING_LOOPS, "x", false, "", true},
                      // Loops of whole bars, the beats left out, as the server reads them.
                      SettingCase{SETTING_LOOPS, "2-3/2", true, "2-3/2", false},
                      SettingCase{SETTING_LOOPS, "2:1-3:4/2", true, "2:1-3:4/2", false},
                      SettingCase{SETTING_LOOPS, "3-2/2", false, "", true},
                      // Ranges that cross are refused as a reversed one is;
                      // nested and touching ranges go out.
                      SettingCase{SETTING_LOOPS, "2-4/1,3-5/1", false, "", true},
                      SettingCase{SETTING_LOOPS, "2:2-3:1/1,3:1-3:2/1", false, "", true},
                      SettingCase{SETTING_LOOPS, "2-5/2,3-3/1", true, "2-5/2,3-3/1", false},
                      SettingCase{SETTING_LOOPS, "2-2/1,3-3/1", true, "2-2/1,3-3/1", false},
                      // A range reaches the beats of its bars, named or not.
                      SettingCase{SETTING_LOOPS, "2:1-3:4/1,3-3/1", true, "2:1-3:4/1,3-3/1", false},
                      SettingCase{SETTING_LOOPS, "2-3:7/1,3-3/1", true, "2-3:7/1,3-3/1", false},
                      SettingCase{SETTING_LOOPS, "2:1-3:3/1,3-3/1", false, "", true},
                      // A value with a separator of the command protocol never goes out.
                      SettingCase{SETTING_SPEED, "100=PLAY", false, "", true},
                      SettingCase{SETTING_VOLUME, "1\n2", false, "", true},
                      SettingCase{SETTING_DEVICE, "3", true, "3", false},
                      SettingCase{SETTING_CONTROLLER, "q", false, "", true}));

// The song's bars are asked for only for loops that could cross; where they
// are not known, the server's check decides.
TEST(PlaySettings, LoopsAskForTheBarsOnlyWhereTheyCouldCross) {
    int asked = 0;
    const BarBeats unknown;
    const BarBeats threeFour(3, nullptr);
    auto source = [&](const BarBeats& beats) {
        return [&asked, &beats]() -> const BarBeats& {
            ++asked;
            return beats;
        };
    };
    EXPECT_FALSE(loopsCross("2-5/2,3-3/1", source(threeFour)));
    EXPECT_FALSE(loopsCross("3-2/2", source(threeFour)));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(loopsCross("2:1-3:3/1,3-3/1", source(threeFour)));
    EXPECT_TRUE(loopsCross("2:1-3:3/1,3-3/1", source(fourFour())));
    EXPECT_FALSE(loopsCross("2-4/1,3-5/1", source(unknown)));
    EXPECT_EQ(asked, 3);
    // Without a source no crossing is looked for.
    EXPECT_FALSE(evaluateSetting(SETTING_LOOPS, "2-4/1,3-5/1").syntaxError);
}

// The window's check takes and refuses the loop rows as the server's LOOPS
// and the play do.
TEST(PlaySettings, LoopRowsCrossByTheBeatsOfTheSongsBars) {
    for (const testutil::LoopRow& row : testutil::loopRows()) {
        const BarBeats beats(row.numerator, nullptr);
        EXPECT_EQ(loopsCross(row.loops, [&]() -> const BarBeats& { return beats; }), row.crossing)
            << row.loops;
    }
}

TEST(PlaySettings, OrderAndKeywords) {
    const char* keywords[] = {"TEMPO",      "TRANSPOSE", "STARTBAR", "ENDBAR",
                              "COUNTIN",    "FILTER",    "VOLUME",   "DYNA",
                              "RITARDANDO", "DEV",       "LOOPS",    "CONTROLLER"};
    for (int i = 0; i < SETTING_COUNT; ++i) {
        EXPECT_STREQ(settingRule(kSettingOrder[i]).keyword, keywords[i]);
    }
}

TEST(PlaySettings, ErrorNames) {
    EXPECT_STREQ(settingRule(SETTING_SPEED).errorName, "unsigned numeric speed");
    EXPECT_STREQ(settingRule(SETTING_TRANSPOSITION).errorName, "numeric transposition");
    EXPECT_STREQ(settingRule(SETTING_STARTBAR).errorName, "bar format nnnn:m");
    EXPECT_STREQ(settingRule(SETTING_COUNTIN).errorName, "unsigned number count-in beats");
    EXPECT_STREQ(settingRule(SETTING_FILTER).errorName, "comma separated numeric channel filter");
    EXPECT_STREQ(settingRule(SETTING_VOLUME).errorName, "channel volume list");
    EXPECT_STREQ(settingRule(SETTING_DYNAMICS).errorName, "dynamics list");
    EXPECT_STREQ(settingRule(SETTING_RITARDANDO).errorName, "ritardando/accelerando lists");
    EXPECT_STREQ(settingRule(SETTING_LOOPS).errorName, "loop definitions");
    EXPECT_STREQ(settingRule(SETTING_CONTROLLER).errorName, "controller event list");
}

TEST(PlaySettings, CommandText) {
    EXPECT_EQ(commandText("PLAY", nullptr), "PLAY");
    EXPECT_EQ(commandText("DYNA", ""), "DYNA");
    EXPECT_EQ(commandText("TEMPO", "120"), "TEMPO=120");
    EXPECT_EQ(commandText(nullptr, "1"), "=1");
}

// A start or end position is refused when its beat is one its bar lacks,
// counted as the inserting dialogs count: 4/4 to bar 2, 3/4 from bar 3 on.
TEST(PlaySettings, PositionBeatsTheirBarLacks) {
    DL_LIST song;
    song.append((midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + "580404021808").c_str());
    song.append((midiUtils::makeEvent(1920, 1, 3, 1, 0, 0xff) + "580403021808").c_str());
    const BarBeats beats(SONG_OPENING_NUMERATOR, &song);
    const struct {
        const char* position;
        unsigned bar, beat;
        const char* refusal;
    } rows[] = {
        {"5", 5, 0, ""},
        {"2:4", 2, 4, ""},
        {"3:3", 3, 3, ""},
        {"3:4", 3, 4, "beat must be in range 1 - 3"},
        {"2:5", 2, 5, "beat must be in range 1 - 4"},
        {"5:9", 5, 9, "beat must be in range 1 - 3"},
        {"9999:3", 9999, 3, ""},
        {"9999:4", 9999, 4, "beat must be in range 1 - 3"},
        // Read as the server reads them: the digits right after the ':' only.
        {"5:", 5, 0, ""},
        {"5:0", 5, 0, ""},
        {"5: 9", 5, 0, ""},
        {"5 :9", 5, 9, "beat must be in range 1 - 3"},
        {"12:3:4", 12, 3, ""},
    };
    for (const auto& r : rows) {
        const BarPosition pos = readBarPosition(r.position);
        EXPECT_EQ(pos.bar, r.bar) << r.position;
        EXPECT_EQ(pos.beat, r.beat) << r.position;
        EXPECT_EQ(positionBeatRefusal(r.position, beats), r.refusal) << r.position;
    }
    // Beats not known (no dump): nothing below the beat column's limit is refused.
    EXPECT_EQ(positionBeatRefusal("5:9", BarBeats()), "");
}

}  // namespace
