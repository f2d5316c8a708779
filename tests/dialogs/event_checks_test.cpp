// The checks of the tempo, time-signature, program-change and controller
// dialogs, without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ControllerEventDialog.h"
#include "dialogs/EventChecks.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "tests/common/test_util.h"

namespace {

// Lets the tables hold UTF-8 literals, so non-ASCII text reaches the checks unchanged.
wxString u8(const char* text) { return wxString::FromUTF8(text); }

// The boxes as "#n" for a message alone and the checking text for message 106.
std::vector<std::string> shown(const CheckNotices& notices) {
    std::vector<std::string> out;
    for (const CheckNotice& n : notices) {
        // Only message 106 carries a text. Every other notice must have an empty text, and it is
        // shown by its number alone.
        if (n.message == 106) {
            out.push_back(std::string(n.text.utf8_str()));
        } else {
            EXPECT_TRUE(n.text.empty());
            out.push_back("#" + std::to_string(n.message));
        }
    }
    return out;
}

using Boxes = std::vector<std::string>;

// typedNumber reads an optional sign and leading digits and stops at the first other character, so
// "1-2" gives 1. With no digits it gives 0. It keeps values past 32 bits and clamps larger
// magnitudes to plus or minus 10^12.
TEST(TypedNumber, SignLeadingDigitsAndHugeValues) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {
        {"85", 85},
        {"+3", 3},
        {"1-2", 1},
        {"-5", -5},
        {"-", 0},
        {"", 0},
        {"x7", 0},
        {"4294967297", 4294967297LL},
        {"99999999999999999999999", 1000000000000LL},
        {"-99999999999999999999999", -1000000000000LL},
    };
    for (const Case& c : cases) EXPECT_EQ(typedNumber(u8(c.text)), c.value) << c.text;
}

// The check of every bar, beat and channel box: one whole number, blanks
// around it allowed, never the leading digits of something else.
TEST(WholeNumber, OneNumberWithBlanksAroundIt) {
    // checkWholeNumber with the range 1 to 99: syntax is judged before range, and value stays 0
    // unless the result is FIELD_OK.
    struct Case {
        const char* text;
        FieldCheck check;
        unsigned value;
    } cases[] = {
        {"2", FIELD_OK, 2},
        {" 2 ", FIELD_OK, 2},
        {"\t2\n", FIELD_OK, 2},
        {"002", FIELD_OK, 2},
        {"99", FIELD_OK, 99},
        {"2-3", FIELD_SYNTAX, 0},
        {"1-2", FIELD_SYNTAX, 0},
        {"+2", FIELD_SYNTAX, 0},
        {"-2", FIELD_SYNTAX, 0},
        {"2x", FIELD_SYNTAX, 0},
        {"x2", FIELD_SYNTAX, 0},
        {"2 3", FIELD_SYNTAX, 0},
        {"2.0", FIELD_SYNTAX, 0},
        {"", FIELD_SYNTAX, 0},
        {"   ", FIELD_SYNTAX, 0},
        {"0", FIELD_RANGE, 0},
        {"100", FIELD_RANGE, 0},
        // 2^32 + 2 would read as 2 in 32 bits.
        {"4294967298", FIELD_RANGE, 0},
    };
    for (const Case& c : cases) {
        unsigned value = 0;
        EXPECT_EQ(checkWholeNumber(u8(c.text), 1, 99, &value), c.check) << "\"" << c.text << "\"";
        EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    }
}

// The result is written as bar:beat:bpm with blanks dropped, and is cleared to empty whenever any
// notice is raised. Notices come in box order: bar, beat, then value. A bpm of zero or less gets
// the "> 0" notice rather than the range one.
TEST(TempoEvent, ChecksAndCanonicalResult) {
    struct Case {
        const char* bar;
        const char* beat;
        const char* bpm;
        Boxes boxes;
        const char* result;
    } cases[] = {
        {"1", "1", "85", {}, "1:1:85"},
        // A bar or beat is one whole number: never the leading digits of a range.
        {"2-3", "1-2", "85", {"bar must be numeric", "beat must be numeric"}, ""},
        {"+2", "2x", "85", {"bar must be numeric", "beat must be numeric"}, ""},
        {" 2 ", "\t3 ", "85", {}, "2:3:85"},
        {"9999", "99", "60000000", {}, "9999:99:60000000"},
        {"1", "1", "4", {}, "1:1:4"},
        {"1", "1", "0", {"bpm value must be > 0"}, ""},
        {"1", "1", "-5", {"bpm value must be > 0"}, ""},
        // A tempo this slow does not fit a tempo event.
        {"1", "1", "3", {"bpm value must be in range 4 - 60000000"}, ""},
        {"1", "1", "60000001", {"bpm value must be in range 4 - 60000000"}, ""},
        {"1", "1", "4294967381", {"bpm value must be in range 4 - 60000000"}, ""},
        {"x",
         "",
         "y",
         {"bar must be numeric", "beat must be numeric", "value must be numeric"},
         ""},
        {"1", "1", "", {"value must be numeric"}, ""},
        {"1.5", "1", "85", {"bar must be numeric"}, ""},
        {"0", "0", "85", {"bar must be in range 1 - 9999", "beat must be in range 1 - 99"}, ""},
        {"-1", "100", "85", {"bar must be numeric", "beat must be in range 1 - 99"}, ""},
        {"10000", "1", "85", {"bar must be in range 1 - 9999"}, ""},
        // 2^32 + 1 would read as 1 in 32 bits.
        {"4294967297", "1", "85", {"bar must be in range 1 - 9999"}, ""},
        {"-", "+", "85", {"bar must be numeric", "beat must be numeric"}, ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that a failed check empties the result instead of leaving it
        // as it was.
        wxString result = "old";
        CheckNotices notices = checkTempoEvent(u8(c.bar), u8(c.beat), u8(c.bpm), &result);
        EXPECT_EQ(shown(notices), c.boxes) << c.bar << " " << c.beat << " " << c.bpm;
        EXPECT_EQ(result, u8(c.result)) << c.bar << " " << c.beat << " " << c.bpm;
    }
}

// An earlier failure clears the result, and the next successful check writes only its own values.
TEST(TempoEvent, ACorrectedTryLeavesOnlyItsOwnResult) {
    wxString result;
    EXPECT_EQ(shown(checkTempoEvent("2", "", "90", &result)), Boxes{"beat must be numeric"});
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(checkTempoEvent("2", "3", "90", &result).empty());
    EXPECT_EQ(result, "2:3:90");
}

// The result is bar,numerator/denominator. The numerator runs from 1 to 255 and the denominator is
// a power of two from 1 to 32. Blanks are allowed around the bar but not in the signature.
TEST(MeasureEvent, ChecksAndCanonicalResult) {
    struct Case {
        const char* bar;
        const char* signature;
        Boxes boxes;
        const char* result;
    } cases[] = {
        {"1", "4/4", {}, "1,4/4"},
        {"9", "3/4", {}, "9,3/4"},
        {"9", "6/8", {}, "9,6/8"},
        {"9", "1/1", {}, "9,1/1"},
        {"9", "255/32", {}, "9,255/32"},
        {" 9 ", "7/16", {}, "9,7/16"},
        {"+9", "7/16", {"bar must be numeric"}, ""},
        {"2-3", "3/4", {"bar must be numeric"}, ""},
        // What the server makes of a missing half, written out.
        {"9", "3", {}, "9,3/4"},
        {"9", "/8", {}, "9,2/8"},
        {"9", "3/", {}, "9,3/4"},
        // Only powers of two are denominators.
        {"9", "3/6", {"#122"}, ""},
        {"9", "7/3", {"#122"}, ""},
        {"9", "4/12", {"#122"}, ""},
        {"9", "4/64", {"#122"}, ""},
        {"9", "4/0", {"#122"}, ""},
        {"9", "0/4", {"#122"}, ""},
        {"9", "256/4", {"#122"}, ""},
        {"9", "x/4", {"#122"}, ""},
        {"9", "3/4/8", {"#122"}, ""},
        {"9", " 3/4", {"#122"}, ""},
        {"9", "-3/4", {"#122"}, ""},
        {"9", "3/4294967300", {"#122"}, ""},
        // An empty signature is refused with the box of a bad one.
        {"1", "", {"#122"}, ""},
        {"a", "3/4", {"bar must be numeric"}, ""},
        {"a", "", {"bar must be numeric", "#122"}, ""},
        {"0", "3/4", {"bar must be in range 1 - 9999"}, ""},
        {"-2", "3/4", {"bar must be numeric"}, ""},
        {"4294967297", "3/4", {"bar must be in range 1 - 9999"}, ""},
        {"", "3/5", {"bar must be numeric", "#122"}, ""},
    };
    // A refused case must turn "old" into an empty result, not keep it.
    for (const Case& c : cases) {
        wxString result = "old";
        CheckNotices notices = checkMeasureEvent(u8(c.bar), u8(c.signature), &result);
        EXPECT_EQ(shown(notices), c.boxes) << c.bar << " " << c.signature;
        EXPECT_EQ(result, u8(c.result)) << c.bar << " " << c.signature;
    }
}

// The return value counts the failing boxes. The bar runs 1 to 9999, the beat, channel and program
// 1 to 16, 1 to 16 and 1 to 128. For example, beat 17, channel 0 and program 129 give 3.
TEST(ProgramChange, Checks) {
    struct Case {
        const char* bar;
        const char* beat;
        const char* channel;
        const char* program;
        int errors;
    } cases[] = {
        {"1", "1", "1", "1", 0},       {"5000", "16", "16", "127", 0},
        {"9999", "1", "10", "128", 0}, {"0", "1", "1", "1", 1},
        {"10000", "1", "1", "1", 1},   {"1", "0", "1", "1", 1},
        {"1", "17", "1", "1", 1},      {"1", "1", "0", "1", 1},
        {"1", "1", "17", "1", 1},      {"1", "1", "1", "0", 1},
        {"1", "1", "1", "129", 1},     {"1", "17", "0", "129", 3},
        {"+5", "1", "1", "1", 1},      {"-1", "1", "1", "1", 1},
        {"", "", "", "", 4},           {"4294967297", "1", "4294967297", "4294967297", 3},
        {"1", "1", "1", "Piano", 1},   {" 5 ", " 2 ", "1", "1", 0},
        {"2-3", "1", "1", "1", 1},     {"2", "1-2", "1", "1", 1},
        {"2x", "", "1", "1", 2},       {"1", "1", " 2 ", "1", 0},
        {"1", "1", "1-2", "1", 1},     {"1", "1", "+3", "1", 1},
        {"1", "1", "2 3", "1", 1},
    };
    for (const Case& c : cases) {
        ProgramChange values;
        EXPECT_EQ(checkProgramChange(u8(c.bar), u8(c.beat), u8(c.channel), u8(c.program), &values),
                  c.errors)
            << c.bar << " " << c.beat << " " << c.channel << " " << c.program;
    }
    ProgramChange values;
    // On success the four parsed numbers are stored in values as unsigned fields.
    ASSERT_EQ(checkProgramChange("12", "3", "10", "41", &values), 0);
    EXPECT_EQ(values.startBar, 12u);
    EXPECT_EQ(values.startBeat, 3u);
    EXPECT_EQ(values.channel, 10u);
    EXPECT_EQ(values.progNo, 41u);
}

// A non-empty list entry replaces the box: its leading number when it starts with digits, "Piano"
// as it stands, and nothing when it starts with a blank. An empty entry falls back to the box.
TEST(ProgramChange, ProgramFromTheListOrTheBox) {
    struct Case {
        const char* list;
        const char* box;
        const char* program;
    } cases[] = {
        {"", "7", "7"},
        {"25 Acoustic Guitar (nylon)", "xx", "25"},
        {"Piano", "7", "Piano"},
        {" 25 x", "7", ""},
        {"128 Gunshot", "1", "128"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programText(u8(c.list), u8(c.box)), u8(c.program)) << c.list;
    }
}

// Item 0 is always an empty entry, followed by one item per line. CRLF and LF both end a line, and
// a last line without a newline is kept. Text after a lone carriage return is dropped.
TEST(ProgramChange, InstrumentListFromTheFile) {
    std::string dir = testutil::makeTempDir("quorin-instruments");
    std::string path = dir + "/instruments.ini";
    struct Case {
        std::string content;
        std::vector<wxString> items;
    } cases[] = {
        {"1 Piano\n\n25 Guitar\n", {"", "1 Piano", "", "25 Guitar"}},
        {"1 Piano\r\n2 Bright\r\n", {"", "1 Piano", "2 Bright"}},
        {"1 Piano\n2 Bright", {"", "1 Piano", "2 Bright"}},
        {"1 Piano\rrest\n", {"", "1 Piano"}},
        {"", {""}},
        // Latin-1 and UTF-8 alike.
        {"7 Cembalo \xe0 la fran\xe7\x61ise\n", {"", u8("7 Cembalo à la française")}},
        {"7 Cembalo \xc3\xa0\n", {"", u8("7 Cembalo à")}},
        // A long line stays one item.
        {std::string(300, 'x') + "\n", {"", wxString(300, 'x')}},
    };
    for (const Case& c : cases) {
        testutil::writeFile(path, c.content);
        // The file is rewritten for each case at the same path before it is read.
        EXPECT_EQ(readInstrumentList(path), c.items) << c.content;
    }
    // A missing file gives only the empty entry.
    EXPECT_EQ(readInstrumentList(dir + "/missing.ini"), std::vector<wxString>{""});
    testutil::removeTree(dir);
}

TEST(ProgramChange, TheShippedInstrumentFileNamesAllPrograms) {
    std::vector<wxString> items =
        readInstrumentList(std::string(QUORIN_SOURCE_DIR) + "/data/instruments.ini");
    // 129 items means the empty entry plus 128 programs, so item n is program n.
    ASSERT_EQ(items.size(), 129u);
    for (unsigned n = 1; n <= 128; ++n) {
        ProgramChange values;
        // Each shipped entry must pass through programText and the check to exactly its own
        // program number.
        EXPECT_EQ(checkProgramChange("1", "1", "1", programText(items[n], ""), &values), 0)
            << items[n];
        EXPECT_EQ(values.progNo, n);
    }
}

// The result is a bool with notices filled separately. The controller runs 1 to 127 and the value
// 0 to 127. With all set the channel box is not judged and the channel becomes 99. Without it, 1
// to 16 is enforced, yet 99 is taken as it stands.
TEST(ControllerEvent, Checks) {
    struct Case {
        const char* bar;
        const char* beat;
        const char* channel;
        bool all;
        const char* controller;
        const char* value;
        Boxes boxes;
        unsigned wantChannel;
    } cases[] = {
        {"1", "1", "1", false, "7", "85", {}, 1},
        {"9999", "99", "16", false, "127", "127", {}, 16},
        {"1", "1", "1", false, "1", "0", {}, 1},
        {"1", "1", "99", false, "7", "85", {}, 99},
        {"1", "1", "xy", true, "7", "85", {}, 99},
        {"1", "1", "0", false, "7", "85", {"channel must be in range 1 - 16"}, 0},
        {"1", "1", "17", false, "7", "85", {"channel must be in range 1 - 16"}, 0},
        {"1", "1", "-1", false, "7", "85", {"channel must be numeric"}, 0},
        // One channel is one whole number.
        {"1", "1", "1-2", false, "7", "85", {"channel must be numeric"}, 0},
        {"1", "1", "2 3", false, "7", "85", {"channel must be numeric"}, 0},
        {"1", "1", "+3", false, "7", "85", {"channel must be numeric"}, 0},
        {"1", "1", "a", false, "7", "85", {"channel must be numeric"}, 0},
        {"1", "1", "1", false, "0", "85", {"controller no. must be in range 1 - 127"}, 0},
        {"1", "1", "1", false, "128", "85", {"controller no. must be in range 1 - 127"}, 0},
        {"1", "1", "1", false, "Wheel 1", "85", {"controller no. must be in range 1 - 127"}, 0},
        {"1", "1", "1", false, "7", "128", {"value no. must be in range 0 - 127"}, 0},
        {"1", "1", "1", false, "7", "-1", {"value no. must be in range 0 - 127"}, 0},
        {"1", "1", "1", false, "7", "4294967296", {"value no. must be in range 0 - 127"}, 0},
        {"ab", "1", "1", false, "7", "cd", {"bar must be numeric", "value must be numeric"}, 0},
        {"1", "x", "1", false, "7", "85", {"beat must be numeric"}, 0},
        {"0",
         "100",
         "1",
         false,
         "7",
         "85",
         {"bar must be in range 1 - 9999", "beat must be in range 1 - 99"},
         0},
        {"4294967297", "1", "1", false, "7", "85", {"bar must be in range 1 - 9999"}, 0},
        {" 2 ", " 3 ", "1", false, "7", "85", {}, 1},
        {"2-3", "1-2", "1", false, "7", "85", {"bar must be numeric", "beat must be numeric"}, 0},
        {"+2", "", "1", false, "7", "85", {"bar must be numeric", "beat must be numeric"}, 0},
        // No controller at all: no box, and the dialog stays open.
        {"1", "1", "1", false, "", "85", {}, 0},
        {"1", "1", "1", false, "", "x", {"value must be numeric"}, 0},
    };
    for (const Case& c : cases) {
        ControllerEvent values;
        CheckNotices notices;
        // wantChannel 0 marks a case that must return false. Otherwise it is the channel the check
        // must store.
        bool ok = checkControllerEvent(u8(c.bar), u8(c.beat), u8(c.channel), c.all,
                                       u8(c.controller), u8(c.value), &values, &notices);
        std::string label = std::string(c.bar) + " " + c.beat + " " + c.channel + " " +
                            c.controller + " " + c.value;
        EXPECT_EQ(shown(notices), c.boxes) << label;
        EXPECT_EQ(ok, c.wantChannel != 0) << label;
        // values is only examined when the check passed.
        if (ok) {
            EXPECT_EQ(values.channel, c.wantChannel) << label;
        }
    }
}

// controllerText takes the text after the first blank of a list entry, or the whole entry if it
// has no blank, and uses the box only when the list entry is empty.
TEST(ControllerEvent, ControllerFromTheListOrTheFreeBox) {
    struct Case {
        const char* list;
        const char* box;
        const char* controller;
    } cases[] = {
        {"Volume 7", "64", "7"},        {"", "64", "64"}, {"", "", ""}, {"7", "64", "7"},
        {"Mod Wheel 1", "", "Wheel 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controllerText(u8(c.list), u8(c.box)), u8(c.controller)) << c.list;
    }
    ControllerEvent values;
    CheckNotices notices;
    // The list text "Volume 7" flows through to controller number 7 in the checked values.
    ASSERT_TRUE(checkControllerEvent("1", "1", "1", false, controllerText("Volume 7", ""), "85",
                                     &values, &notices));
    EXPECT_EQ(values.bar, 1u);
    EXPECT_EQ(values.beat, 1u);
    EXPECT_EQ(values.channel, 1u);
    EXPECT_EQ(values.cntlNo, 7u);
    EXPECT_EQ(values.value, 85u);
}

}  // namespace
