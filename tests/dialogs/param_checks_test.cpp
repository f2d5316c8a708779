// The checks of the parameter dialogs, without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ControllerEventDialog.h"
#include "dialogs/EventChecks.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/ParamDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/TextEventDialog.h"

namespace {

// Builds the wxString arguments of the checks from the UTF-8 literals in the case tables.
wxString u8(const char* text) { return wxString::FromUTF8(text); }

// dialogNumber reads the leading decimal digits after an optional plus sign and stops at the first
// other character, so "2-3" gives 2 and "00012x" gives 12. Text without digits, a lone "-" and
// "-0" still succeed with 0. It fails only on a minus before a nonzero number or on a value past
// 4294967295.
TEST(DialogNumber, DecimalReading) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
    } cases[] = {
        {"120", true, 120},
        {"+7", true, 7},
        {"2-3", true, 2},
        {"-", true, 0},
        {"", true, 0},
        {"abc", true, 0},
        {"-0", true, 0},
        {"-5", false, 99},
        {"4294967295", true, 4294967295u},
        {"4294967297", false, 99},
        {"00012x", true, 12},
    };
    for (const Case& c : cases) {
        // Starting at 99, which no successful case reads, shows that a failed read leaves the
        // target untouched.
        unsigned value = 99;
        EXPECT_EQ(dialogNumber(u8(c.text), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Each flag sets one bit in argument order, 1, 2 and 4, so true, false, true gives 1 + 4 = 5.
TEST(LoadParamsMask, Bits) {
    EXPECT_EQ(loadParamsMask(false, false, false), 0);
    EXPECT_EQ(loadParamsMask(true, false, true), 5);
    EXPECT_EQ(loadParamsMask(true, true, true), 7);
}

// checkMixParams returns how many of the two fields failed and writes only those that passed.
// Unlike dialogNumber, it wants a whole number of at least 1 with nothing but blanks around it. A
// sign, a fraction, trailing letters, "2-3", an empty field and an overflowing value each count as
// one error.
TEST(MixParams, Checks) {
    struct Case {
        const char* bar;
        const char* beat;
        int errors;
        unsigned startBar;
        unsigned startBeat;
    } cases[] = {
        {"3", "2", 0, 3, 2},     {"0", "1", 1, 1, 1},          {"-1", "2", 1, 1, 2},
        {"1.5", "2", 1, 1, 2},   {"", "2", 1, 1, 2},           {"+1", "2", 1, 1, 2},
        {"x", "y", 2, 1, 1},     {"4294967297", "3", 1, 1, 3}, {"12", " 3", 0, 12, 3},
        {" 2 ", "4\t", 0, 2, 4}, {"2-3", "1-2", 2, 1, 1},      {"2x", "", 2, 1, 1},
    };
    for (const Case& c : cases) {
        // Both start at 1, so a refused field stays 1. Bar "x" with beat "y" gives two errors and
        // leaves 1 and 1.
        unsigned bar = 1, beat = 1;
        EXPECT_EQ(checkMixParams(u8(c.bar), u8(c.beat), &bar, &beat), c.errors) << c.bar;
        EXPECT_EQ(bar, c.startBar) << c.bar;
        EXPECT_EQ(beat, c.startBeat) << c.bar;
    }
}

// A metronome setting passes only with 1 to 9999 bars and a tempo of 5 to 300. Its measure must be
// "n/d" with a numerator of 2 to 255. Of the denominators tried, 1, 4 and 16 pass while 0, 3, 12
// and 32 are refused. Bars follow the mix rules: blanks around the number are allowed and a sign
// is not.
TEST(MetroParams, Checks) {
    struct Case {
        const char* bars;
        const char* measure;
        const char* tempo;
        bool ok;
    } cases[] = {
        {"64", "4/4", "100", true},
        {"8", "3/4", "90", true},
        {"64", "4/4", "5", true},
        {"64", "4/4", "300", true},
        {"64", "4/4", "4", false},
        {"64", "4/4", "301", false},
        {"64", "4/4", "0", false},
        {"64", "4/4", "400", false},
        {"64", "2/1", "100", true},
        {"64", "7/16", "100", true},
        {"64", "1/4", "100", false},
        {"64", "4", "100", false},
        {"64", "4/0", "100", false},
        {"64", "4/32", "100", false},
        {"64", "4/x", "100", false},
        {"64", "/4", "100", false},
        // Denominators must be powers of two.
        {"64", "7/3", "100", false},
        {"64", "6/12", "100", false},
        // A numerator must fit the time-signature byte.
        {"64", "256/4", "100", false},
        {"64", "255/4", "100", true},
        {"0", "4/4", "100", false},
        {" 8 ", "4/4", "100", true},
        {"2-3", "4/4", "100", false},
        {"8x", "4/4", "100", false},
        {"+5", "4/4", "100", false},
        {"", "4/4", "100", false},
        {"9999", "4/4", "100", true},
        {"10000", "4/4", "100", false},
        {"64", "4/4", "", false},
    };
    for (const Case& c : cases) {
        MetroParams p;
        // Only whether the error count is zero is compared, since some cases hold more than one
        // fault.
        int errors = checkMetroParams(u8(c.bars), u8(c.measure), u8(c.tempo), &p);
        EXPECT_EQ(errors == 0, c.ok) << c.bars << " " << c.measure << " " << c.tempo;
    }
}

TEST(MetroParams, ValuesThatPassAreKeptAndTextAfterASecondSlashIgnored) {
    MetroParams p;
    // Only the text before a second slash is read, so "3/4/8" gives numerator 3 and denominator 4
    // with no error.
    EXPECT_EQ(checkMetroParams("8", "3/4/8", "90", &p), 0);
    EXPECT_EQ(p.noBars, 8u);
    EXPECT_EQ(p.zaehler, 3u);
    EXPECT_EQ(p.nenner, 4u);
    EXPECT_EQ(p.bpm, 90u);

    MetroParams q;
    // A call that reports errors still leaves values in q. Here 12 bars, numerator 5 and tempo 400
    // are stored, although the measure "5/x" and the tempo 400 are refused.
    EXPECT_GT(checkMetroParams("12", "5/x", "400", &q), 0);
    EXPECT_EQ(q.noBars, 12u);
    EXPECT_EQ(q.zaehler, 5u);
    EXPECT_EQ(q.nenner, 4u);
    EXPECT_EQ(q.bpm, 400u);
}

// The text dialog's bar and beat: one whole number each, or a box; a number
// that passed is kept, the other keeps its value.
TEST(TextEventFields, WholeNumbersOrABox) {
    // Boxes come in a fixed order: the text's own box, then bar, then beat. A value past the
    // unsigned range gets the range box rather than the numeric one, and a leading plus sign
    // counts as not numeric.
    struct Case {
        const char* text;
        const char* bar;
        const char* beat;
        std::vector<wxString> boxes;
        unsigned wantBar;
        unsigned wantBeat;
    } cases[] = {
        {"x", "5", "2", {}, 5, 2},
        {"x", " 2 ", "\t3 ", {}, 2, 3},
        {"x", "2-3", "1-2", {"bar must be numeric", "beat must be numeric"}, 7, 7},
        {"x", "+7", "3", {"bar must be numeric"}, 7, 3},
        {"x", "", "ab", {"bar must be numeric", "beat must be numeric"}, 7, 7},
        {"x", "1.5", "-5", {"bar must be numeric", "beat must be numeric"}, 7, 7},
        {"x", "4294967297", "2", {"bar must be in range 1 - 53"}, 7, 2},
        {"x", "0", "100", {"bar must be in range 1 - 53", "beat must be in range 1 - 99"}, 7, 7},
        {"a=b", "2x", "2", {TEXT_EVENT_REFUSED, "bar must be numeric"}, 7, 2},
        {"", "3", "2", {TEXT_EVENT_EMPTY}, 3, 2},
    };
    for (const Case& c : cases) {
        // Starting at 7 shows which field was refused and kept its old value.
        unsigned bar = 7, beat = 7;
        std::vector<wxString> boxes =
            checkTextEventFields(u8(c.text), u8(c.bar), u8(c.beat), 53, BarBeats(), &bar, &beat);
        EXPECT_EQ(boxes, c.boxes) << c.bar << " " << c.beat;
        EXPECT_EQ(bar, c.wantBar) << c.bar;
        EXPECT_EQ(beat, c.wantBeat) << c.beat;
    }
}

// The position dialogs (the mix dialog too) take the song's last bar as the
// highest bar (9999 while it is not known): each refuses a bar past it with
// its usual box.
TEST(PositionChecks, BarsStopAtTheSongsLastBar) {
    // One table drives six checks that report in different shapes: notice lists, a count, a bool
    // with notices, a list of box texts and the mix error count. All of them must refuse the same
    // bars with the same range text.
    struct Case {
        const char* bar;
        unsigned lastBar;
        bool passes;
    } cases[] = {
        {"53", 53, true},    {"54", 53, false}, {"9999", 0, true},
        {"10000", 0, false}, {"1", 1, true},    {"0", 53, false},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.bar) + " of " + std::to_string(c.lastBar);
        std::string range =
            "bar must be in range 1 - " + std::to_string(c.lastBar == 0 ? 9999 : c.lastBar);
        CheckNotices refused{syntaxNotice(range)};

        wxString result;
        // The tempo and measure checks leave result empty when they refuse, so an empty result
        // marks a refusal.
        CheckNotices tempo = checkTempoEvent(c.bar, "1", "90", &result, c.lastBar);
        EXPECT_EQ(tempo, c.passes ? CheckNotices{} : refused) << name;
        EXPECT_EQ(result.empty(), !c.passes) << name;

        CheckNotices measure = checkMeasureEvent(c.bar, "3/4", &result, c.lastBar);
        EXPECT_EQ(measure, c.passes ? CheckNotices{} : refused) << name;
        EXPECT_EQ(result.empty(), !c.passes) << name;

        ProgramChange program;
        EXPECT_EQ(checkProgramChange(c.bar, "1", "1", "5", &program, c.lastBar), c.passes ? 0 : 1)
            << name;

        ControllerEvent controller;
        CheckNotices notices;
        EXPECT_EQ(checkControllerEvent(c.bar, "1", "1", false, "7", "100", &controller, &notices,
                                       c.lastBar),
                  c.passes)
            << name;
        EXPECT_EQ(notices, c.passes ? CheckNotices{} : refused) << name;

        // The text check takes bar and beat as numbers, so wxAtoi turns the bar text into an int
        // first. Its refusal is the bare range text rather than a notice.
        std::vector<wxString> text = checkTextEvent("x", wxAtoi(c.bar), 1, c.lastBar);
        EXPECT_EQ(text, c.passes ? std::vector<wxString>{} : std::vector<wxString>{range}) << name;

        // Starting at 7 shows that a refused bar is not written back.
        unsigned mixBar = 7, mixBeat = 7;
        EXPECT_EQ(checkMixParams(c.bar, "1", &mixBar, &mixBeat, c.lastBar), c.passes ? 0 : 1)
            << name;
        EXPECT_EQ(mixBar, c.passes ? static_cast<unsigned>(wxAtoi(c.bar)) : 7u) << name;
    }
}

}  // namespace
