// The checks of the volume-change, legato and copy-channel dialogs, without
// widgets: the parameter string an OK leaves and the boxes a failed OK shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/EditParamCheck.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "engine/midiutils.h"

// Lets gtest print a ParamBox in failure messages. Syntax boxes get a [106] mark, and texts are
// cut to 80 characters so that over-long inputs stay readable.
void PrintTo(const ParamBox& b, std::ostream* os) {
    *os << (b.syntax ? "[106]" : "") << b.text.ToStdString().substr(0, 80);
}

namespace {

using Boxes = std::vector<ParamBox>;

// Builders for expected boxes, flagged as a syntax box or a plain one.
ParamBox syntax(const char* text) { return {text, true}; }
ParamBox plain(const char* text) { return {text, false}; }

// Joins the boxes into one line, each as its syntax mark and text followed by '|', for the message
// beside an EXPECT_EQ.
std::string show(const Boxes& boxes) {
    std::string s;
    for (const ParamBox& b : boxes) s += (b.syntax ? "[106]" : "") + b.text.ToStdString() + "|";
    return s;
}

// Both are ten characters longer than PARAM_RESULT_MAX: kHuge is all digits and kHugeSigns all
// plus signs, so one input is still a number and the other is refused as not numeric.
const std::string kHuge(PARAM_RESULT_MAX + 10, '1');
const std::string kHugeSigns(PARAM_RESULT_MAX + 10, '+');

// The end bar preset comes from section aux, key tobar. A null config, a missing key and an empty
// value all give "1". The lookup ignores case, since AUX/ToBar replaces aux/tobar, and the
// 40-digit value comes back as its first 31 digits.
TEST(EndBarPreset, ComesFromAuxTobar) {
    IniFileWx config;
    EXPECT_EQ(endBarPreset(nullptr), "1");
    EXPECT_EQ(endBarPreset(&config), "1");
    config.add("aux", "tobar", "");
    EXPECT_EQ(endBarPreset(&config), "1");
    config.replace("aux", "tobar", "12");
    EXPECT_EQ(endBarPreset(&config), "12");
    std::string forty(40, '7');
    config.replace("AUX", "ToBar", forty.c_str());
    EXPECT_EQ(endBarPreset(&config), wxString(std::string(31, '7')));
}

// Fields that pass: bars 1:1 to 12:1, value 85, channel 1, in absolute mode unless a case clears
// it. Each case changes only the fields it tests.
SetVolumeFields volumeDefaults() {
    SetVolumeFields f;
    f.startBar = "1";
    f.startBeat = "1";
    f.endBar = "12";
    f.endBeat = "1";
    f.value = "85";
    f.channels = "1";
    return f;
}

// A passing string reads start bar:beat, end bar:beat, the value, A or R for absolute or relative,
// then the channels, as in 1:1,12:1,85,A,1.
TEST(SetVolumeCheck, Table) {
    struct Case {
        const char* name;
        void (*edit)(SetVolumeFields&);
        const char* result;
        Boxes boxes;
    } cases[] = {
        {"defaults", [](SetVolumeFields&) {}, "1:1,12:1,85,A,1", {}},
        {"relative -10",
         [](SetVolumeFields& f) {
             // Relative mode takes a negative value, while absolute mode refuses both -10 and +5.
             f.absolute = false;
             f.value = "-10";
         },
         "1:1,12:1,-10,R,1",
         {}},
        {"absolute -10",
         [](SetVolumeFields& f) { f.value = "-10"; },
         "",
         {plain("Only pos. numeric values in absolute mode allowed")}},
        {"absolute empty",
         [](SetVolumeFields& f) { f.value = ""; },
         "",
         {plain("you must specify a volume value")}},
        {"relative empty",
         [](SetVolumeFields& f) {
             f.absolute = false;
             f.value = "";
         },
         "",
         {plain("you must specify a volume value")}},
        {"relative letters",
         [](SetVolumeFields& f) {
             f.absolute = false;
             f.value = "abc";
         },
         "",
         {plain("Only numeric values allowed")}},
        {"absolute +5 is not digits only",
         [](SetVolumeFields& f) { f.value = "+5"; },
         "",
         {plain("Only pos. numeric values in absolute mode allowed")}},
        {"all channels whatever the box holds",
         [](SetVolumeFields& f) {
             // With all channels ticked the channel box is not read, so even xy passes and the
             // channel part becomes 99, a number a typed list may also hold.
             f.allChannels = true;
             f.channels = "xy";
         },
         "1:1,12:1,85,A,99",
         {}},
        {"channel list",
         [](SetVolumeFields& f) { f.channels = "1,2,10"; },
         "1:1,12:1,85,A,1,2,10",
         {}},
        {"channel semicolon",
         [](SetVolumeFields& f) { f.channels = ";"; },
         "",
         {syntax("channel must be numeric")}},
        {"channel empty",
         [](SetVolumeFields& f) { f.channels = ""; },
         "",
         {syntax("channel must be numeric")}},
        {"negative channel",
         [](SetVolumeFields& f) { f.channels = "-1"; },
         "",
         {syntax("channel must be numeric")}},
        // What the server reads as channels: 0 would be channel 1.
        {"channels 0 and 17",
         [](SetVolumeFields& f) { f.channels = "0,17"; },
         "",
         {syntax("channel must be in range 1 - 16")}},
        {"channel 99 in a list",
         [](SetVolumeFields& f) { f.channels = "2,99"; },
         "1:1,12:1,85,A,2,99",
         {}},
        // Blanks around commas mean nothing; the list goes in plain digits.
        {"blanks around commas",
         [](SetVolumeFields& f) { f.channels = " 2, 3 ,\t10 "; },
         "1:1,12:1,85,A,2,3,10",
         {}},
        {"comma at the end",
         [](SetVolumeFields& f) { f.channels = "2,3,"; },
         "1:1,12:1,85,A,2,3",
         {}},
        {"blank between numbers",
         [](SetVolumeFields& f) { f.channels = "2 3"; },
         "",
         {syntax("channel must be numeric")}},
        {"empty item",
         [](SetVolumeFields& f) { f.channels = "2,,3"; },
         "",
         {syntax("channel must be numeric")}},
        {"range in the list",
         [](SetVolumeFields& f) { f.channels = "1-2"; },
         "",
         {syntax("channel must be numeric")}},
        {"numbers as read",
         [](SetVolumeFields& f) {
             // Blanks and leading zeros are dropped, and relative mode takes a plus sign: " 2 "
             // becomes 2, "012 " becomes 12 and +5 becomes 5.
             f.startBar = " 2 ";
             f.startBeat = "\t1";
             f.endBar = "012 ";
             f.absolute = false;
             f.value = "+5";
         },
         "2:1,12:1,5,R,1",
         {}},
        // A bar or beat is one whole number, never the leading digits of a range.
        {"ranges and signs",
         [](SetVolumeFields& f) {
             // Each of the four position fields fails on its own, so all four boxes appear, in
             // field order.
             f.startBar = "+2";
             f.startBeat = "1-2";
             f.endBar = "2-3";
             f.endBeat = "2x";
         },
         "",
         {syntax("start bar must be numeric"), syntax("start beat must be numeric"),
          syntax("end bar must be numeric"), syntax("end beat must be numeric")}},
        {"start bar past the last bar",
         [](SetVolumeFields& f) {
             // The start bar is bounded by lastBar: 54 after a last bar of 53 is refused, and the
             // range goes into the box.
             f.lastBar = 53;
             f.startBar = "54";
         },
         "",
         {syntax("start bar must be in range 1 - 53")}},
        {"bars reversed",
         [](SetVolumeFields& f) {
             f.startBar = "5";
             f.endBar = "3";
         },
         "",
         {plain("Error: start bar > end bar")}},
        {"end bar past the last bar",
         [](SetVolumeFields& f) {
             // An end bar past the song is kept as given, here 9999 after a last bar of 53.
             f.lastBar = 53;
             f.startBar = "53";
             f.endBar = "9999";
         },
         "53:1,9999:1,85,A,1",
         {}},
        {"start bar letters and end beat empty",
         [](SetVolumeFields& f) {
             f.startBar = "ab";
             f.endBeat = "";
         },
         "",
         {syntax("start bar must be numeric"), syntax("end beat must be numeric")}},
        {"every field bad",
         [](SetVolumeFields& f) {
             // With every field bad the boxes still come in field order, and the missing value's
             // plain box sits among the syntax ones.
             f.startBar = "x";
             f.startBeat = "1.5";
             f.endBar = "";
             f.endBeat = "1 2";
             f.value = "";
             f.channels = "a";
         },
         "",
         {syntax("start bar must be numeric"), syntax("start beat must be numeric"),
          syntax("end bar must be numeric"), syntax("end beat must be numeric"),
          plain("you must specify a volume value"), syntax("channel must be numeric")}},
        {"numbers over 32 bits",
         [](SetVolumeFields& f) { f.endBar = "99999999999"; },
         "",
         {plain("end bar is out of range")}},
        {"over-long value goes as its number",
         [](SetVolumeFields& f) { f.value = kHuge; },
         "1:1,12:1,1000000000000,A,1",
         {}},
        {"over-long non-numeric bar",
         [](SetVolumeFields& f) { f.startBar = kHuge + "x"; },
         "",
         {syntax("start bar must be numeric")}},
    };
    // Every case starts from fresh defaults. The case name and show() identify a failure, and ok()
    // must agree with there being no boxes.
    for (const Case& c : cases) {
        SetVolumeFields f = volumeDefaults();
        c.edit(f);
        ParamCheck check = checkSetVolume(f);
        EXPECT_EQ(check.result, c.result) << c.name;
        EXPECT_EQ(check.boxes, c.boxes) << c.name << ": " << show(check.boxes);
        EXPECT_EQ(check.ok(), c.boxes.empty()) << c.name;
    }
}

// Legato fields that pass: bars 1:1 to 8:1, 100 percent, channel 1.
LegatoFields legatoDefaults() {
    LegatoFields f;
    f.startBar = "1";
    f.startBeat = "1";
    f.endBar = "8";
    f.endBeat = "1";
    f.percent = "100";
    f.channel = "1";
    return f;
}

// A passing legato string reads start, end, percent and channel, as in 1:1,8:1,100,1. The percent
// must be 10 to 300 inclusive, and one plain box covers a missing, non-numeric, negative,
// out-of-range or overflowing percent.
TEST(LegatoCheck, Table) {
    const ParamBox percentBox = plain("you must specify a percent value between 10 and 300");
    const ParamBox rangeBox = syntax("channel must be in range 1 - 16");
    const ParamBox orderBox = plain("Error: start bar > end bar");
    struct Case {
        LegatoFields f;
        const char* result;
        Boxes boxes;
    };
    // Builds a case from the defaults and one edit. The lambdas have no captures, so each converts
    // to the function pointer.
    auto with = [](void (*edit)(LegatoFields&)) {
        LegatoFields f = legatoDefaults();
        edit(f);
        return f;
    };
    std::vector<Case> cases = {
        {legatoDefaults(), "1:1,8:1,100,1", {}},
        {with([](LegatoFields& f) { f.allChannels = true; }), "1:1,8:1,100,99", {}},
        {with([](LegatoFields& f) { f.channel = "99"; }), "1:1,8:1,100,99", {}},
        {with([](LegatoFields& f) { f.percent = "9"; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.percent = "301"; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.percent = "10"; }), "1:1,8:1,10,1", {}},
        {with([](LegatoFields& f) { f.percent = "300"; }), "1:1,8:1,300,1", {}},
        {with([](LegatoFields& f) { f.percent = ""; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.percent = "x"; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.percent = "-100"; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.percent = "4294967396"; }), "", {percentBox}},
        {with([](LegatoFields& f) { f.channel = "17"; }), "", {rangeBox}},
        {with([](LegatoFields& f) { f.channel = "0"; }), "", {rangeBox}},
        {with([](LegatoFields& f) { f.channel = "16"; }), "1:1,8:1,100,16", {}},
        // Read as 1 after a 32-bit wrap; refused here.
        {with([](LegatoFields& f) { f.channel = "4294967297"; }), "", {rangeBox}},
        {with([](LegatoFields& f) { f.channel = "ch1"; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) { f.channel = ""; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) {
             // Bar order is compared once both bars have been read: 5 before 3 gives the plain
             // order box.
             f.startBar = "5";
             f.endBar = "3";
         }),
         "",
         {orderBox}},
        // A start after its end inside one bar changes nothing: refused.
        {with([](LegatoFields& f) {
             f.startBar = "3";
             f.startBeat = "4";
             f.endBar = "3";
             f.endBeat = "1";
         }),
         "",
         {plain("Error: start beat > end beat")}},
        {with([](LegatoFields& f) { f.startBar = "ab"; }),
         "",
         {syntax("start bar must be numeric")}},
        {with([](LegatoFields& f) { f.endBar = "ab"; }), "", {syntax("end bar must be numeric")}},
        {with([](LegatoFields& f) {
             // The two beats fail independently: an empty one and a letter each give their own
             // syntax box.
             f.startBeat = "";
             f.endBeat = "x";
         }),
         "",
         {syntax("start beat must be numeric"), syntax("end beat must be numeric")}},
        // A negative bar would be read as a huge one: the end of the song.
        {with([](LegatoFields& f) { f.endBar = "-3"; }), "", {syntax("end bar must be numeric")}},
        {with([](LegatoFields& f) { f.startBar = "4294967297"; }),
         "",
         {plain("start bar is out of range")}},
        {with([](LegatoFields& f) { f.endBeat = "99999999999"; }),
         "",
         {plain("end beat is out of range")}},
        {with([](LegatoFields& f) { f.endBar = kHuge; }), "", {plain("end bar is out of range")}},
        {with([](LegatoFields& f) { f.startBeat = kHugeSigns; }),
         "",
         {syntax("start beat must be numeric")}},
        // The numbers the check read, in plain digits.
        {with([](LegatoFields& f) {
             // Percent 0150 and channel " 02 " come out as 150 and 2.
             f.startBar = " 1 ";
             f.endBar = "08";
             f.percent = "0150";
             f.channel = " 02 ";
         }),
         "1:1,8:1,150,2",
         {}},
        // One channel is one whole number.
        {with([](LegatoFields& f) { f.channel = "1-2"; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) { f.channel = "2 3"; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) { f.channel = "+3"; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) { f.channel = "-1"; }), "", {syntax("channel must be numeric")}},
        {with([](LegatoFields& f) {
             // Only the start bar is checked against lastBar: 54 is refused, and an end bar of 60
             // adds no box.
             f.lastBar = 53;
             f.startBar = "54";
             f.endBar = "60";
         }),
         "",
         {syntax("start bar must be in range 1 - 53")}},
        {with([](LegatoFields& f) { f.endBar = "4294967295"; }), "1:1,4294967295:1,100,1", {}},
        // 1-2 is no bar, not bar 1: no bar order to compare.
        {with([](LegatoFields& f) {
             f.startBar = "2";
             f.endBar = "1-2";
         }),
         "",
         {syntax("end bar must be numeric")}},
        {with([](LegatoFields& f) {
             // Ranges and signs are refused in bars and beats alike, while the untouched end bar 8
             // adds no box.
             f.startBar = "2-3";
             f.startBeat = "+2";
             f.endBeat = "1-2";
         }),
         "",
         {syntax("start bar must be numeric"), syntax("start beat must be numeric"),
          syntax("end beat must be numeric")}},
        {with([](LegatoFields& f) {
             // Boxes from different fields add up: a bad start bar, a percent of 5 and channel 20
             // give three boxes.
             f.startBar = "x";
             f.percent = "5";
             f.channel = "20";
         }),
         "",
         {syntax("start bar must be numeric"), percentBox, rangeBox}},
    };
    // The name joins the six fields, cut to 60 characters because some cases hold strings longer
    // than PARAM_RESULT_MAX.
    for (const Case& c : cases) {
        ParamCheck check = checkLegato(c.f);
        std::string name = (c.f.startBar + ":" + c.f.startBeat + "," + c.f.endBar + ":" +
                            c.f.endBeat + "," + c.f.percent + "," + c.f.channel)
                               .ToStdString()
                               .substr(0, 60);
        EXPECT_EQ(check.result, c.result) << name;
        EXPECT_EQ(check.boxes, c.boxes) << name << ": " << show(check.boxes);
    }
}

// Copy fields for bars 1:1 to 8:1 with the given source, target and transpose, which is 0 unless
// given.
CopyChannelFields copyFields(const char* source, const char* target, const char* transpose = "0") {
    CopyChannelFields f;
    f.source = source;
    f.fromBar = "1";
    f.fromBeat = "1";
    f.toBar = "8";
    f.toBeat = "1";
    f.target = target;
    f.transpose = transpose;
    return f;
}

// A passing copy string joins source, start bar and beat, end bar and beat, target and transpose
// with colons, as in 1:1:1:8:1:2:0. Any same-channel box follows the channel boxes.
TEST(CopyChannelCheck, Table) {
    const ParamBox same = plain("Error: source ab dest. channel are the same");
    struct Case {
        CopyChannelFields f;
        const char* result;
        Boxes boxes;
    };
    // Named variants of a passing copy: reversed bars, bad bars, ranges, blanks, a negative bar, a
    // start past a last bar of 53, and a huge beat.
    CopyChannelFields reversed = copyFields("1", "2");
    reversed.fromBar = "9";
    reversed.toBar = "3";
    CopyChannelFields badBars = copyFields("1", "2");
    badBars.fromBar = "";
    badBars.fromBeat = "a";
    badBars.toBar = "1.5";
    badBars.toBeat = "b";
    CopyChannelFields rangeBars = copyFields("1", "2");
    rangeBars.fromBar = "2-3";
    rangeBars.fromBeat = "1-2";
    rangeBars.toBar = "+8";
    rangeBars.toBeat = "";
    // Blanks and tabs around bars and beats are dropped, so the result runs from 2:3 to 8:2.
    CopyChannelFields blankBars = copyFields("1", "2");
    blankBars.fromBar = " 2 ";
    blankBars.fromBeat = " 3";
    blankBars.toBar = "8 ";
    blankBars.toBeat = "\t2\t";
    CopyChannelFields negativeBar = copyFields("1", "2");
    negativeBar.toBar = "-1";
    CopyChannelFields pastTheEnd = copyFields("1", "2");
    pastTheEnd.lastBar = 53;
    pastTheEnd.fromBar = "54";
    CopyChannelFields hugeBeat = copyFields("1", "2");
    hugeBeat.fromBeat = kHuge;
    // Transpose takes a signed whole number: -12 and -2147483648 pass, 99999999999 is out of
    // range, and a plus sign is dropped, so +12 becomes 12.
    std::vector<Case> cases = {
        {copyFields("1", "1"), "", {same}},
        {copyFields("1", "2"), "1:1:1:8:1:2:0", {}},
        {copyFields("x", "1"), "", {syntax("channel (source) must be numeric"), same}},
        {copyFields("1", "", "0"), "", {syntax("channel (target) must be numeric"), same}},
        {copyFields("1", "2", "-12"), "1:1:1:8:1:2:-12", {}},
        {copyFields("1", "2", "3.5"), "", {syntax("transpose value must be numeric")}},
        {copyFields("1", "2", ""), "", {syntax("transpose value must be numeric")}},
        {copyFields("1", "2", "99999999999"), "", {plain("transpose value is out of range")}},
        {copyFields("1", "2", "-2147483648"), "1:1:1:8:1:2:-2147483648", {}},
        // Channels are those the server takes; the bar order is its to check.
        {copyFields("0", "17"),
         "",
         {syntax("channel (source) must be in range 1 - 16"),
          syntax("channel (target) must be in range 1 - 16"), same}},
        {copyFields("0", "1"), "", {syntax("channel (source) must be in range 1 - 16"), same}},
        {reversed, "", {plain("Error: start bar > end bar")}},
        // The numbers the check read, in plain digits.
        {copyFields("01", " 3", "+12"), "1:1:1:8:1:3:12", {}},
        {pastTheEnd, "", {syntax("source start bar must be in range 1 - 53")}},
        {copyFields("01", "1"), "", {same}},
        // One channel is one whole number; a refused one counts as 1.
        {copyFields("1-2", "3"), "", {syntax("channel (source) must be numeric")}},
        {copyFields("2 3", "3"), "", {syntax("channel (source) must be numeric")}},
        {copyFields("+3", "3"), "", {syntax("channel (source) must be numeric")}},
        {copyFields("2", "1-2"), "", {syntax("channel (target) must be numeric")}},
        {copyFields("2", "2 3"), "", {syntax("channel (target) must be numeric")}},
        {copyFields("2", "+3"), "", {syntax("channel (target) must be numeric")}},
        // 4294967297 would be read as 1 after a 32-bit wrap.
        {copyFields("1", "4294967297"),
         "",
         {syntax("channel (target) must be in range 1 - 16"), same}},
        {copyFields("-2", "2"), "", {syntax("channel (source) must be numeric")}},
        {badBars,
         "",
         {syntax("source start bar must be numeric"), syntax("source start beat must be numeric"),
          syntax("source end bar must be numeric"), syntax("source end beat must be numeric")}},
        {negativeBar, "", {syntax("source end bar must be numeric")}},
        // A bar or beat is one whole number, never the leading digits of a range.
        {rangeBars,
         "",
         {syntax("source start bar must be numeric"), syntax("source start beat must be numeric"),
          syntax("source end bar must be numeric"), syntax("source end beat must be numeric")}},
        {blankBars, "1:2:3:8:2:2:0", {}},
        {hugeBeat, "", {plain("source start beat is out of range")}},
    };
    // The name joins source, target and transpose, cut to 60 characters.
    for (const Case& c : cases) {
        ParamCheck check = checkCopyChannel(c.f);
        std::string name =
            (c.f.source + "/" + c.f.target + "/" + c.f.transpose).ToStdString().substr(0, 60);
        EXPECT_EQ(check.result, c.result) << name;
        EXPECT_EQ(check.boxes, c.boxes) << name << ": " << show(check.boxes);
    }
}

// 4/4 to bar 9, 3/4 from bar 10 on, as a dump of the song gives them.
BarBeats fourThenThree() {
    DL_LIST song;
    // Two events: one at tick 0 in bar 1 and one at tick 6912 in bar 10, where the meters named
    // above begin.
    song.append((midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + "580404021808").c_str());
    song.append((midiUtils::makeEvent(6912, 0, 10, 1, 0, 0xff) + "580403021808").c_str());
    return BarBeats(4, &song);
}

// The stretch of the velocity, legato and channel-copy dialogs in a song of
// 12 bars: each position one the song has (a beat its bar lacks, a start bar
// past the song and bar or beat 0 are refused), the start not after the end,
// inside one bar too; an end bar past the song reaches to its end.
TEST(StretchChecks, PositionsTheSongHasAndAStartNotAfterItsEnd) {
    const BarBeats beats = fourThenThree();
    const unsigned lastBar = 12;
    // Each case goes through all three checks with the same song and a last bar of 12. Bars 1 to 9
    // have beats 1 to 4 and bars 10 on have beats 1 to 3, so a start of 9:5 is refused with range
    // 1 - 4 and an end of 10:4 with range 1 - 3. An end bar past the song takes the last meter, so
    // 13:4 is refused and 9999:3 passes.
    struct Case {
        const char *startBar, *startBeat, *endBar, *endBeat;
        // Syntax boxes name their field without the dialog's prefix.
        Boxes boxes;
    } cases[] = {
        {"2", "3", "2", "2", {plain("Error: start beat > end beat")}},
        {"2", "3", "2", "3", {}},
        {"2", "4", "3", "1", {}},
        {"10", "3", "12", "3", {}},
        {"9", "5", "10", "1", {syntax("start beat must be in range 1 - 4")}},
        {"1", "1", "10", "4", {syntax("end beat must be in range 1 - 3")}},
        {"12", "1", "9999", "3", {}},
        {"12", "1", "13", "4", {syntax("end beat must be in range 1 - 3")}},
        {"13", "1", "13", "1", {syntax("start bar must be in range 1 - 12")}},
        {"0", "1", "2", "1", {syntax("start bar must be in range 1 - 12")}},
        {"1",
         "0",
         "2",
         "0",
         {syntax("start beat must be in range 1 - 4"), syntax("end beat must be in range 1 - 4")}},
        {"5", "1", "3", "4", {plain("Error: start bar > end bar")}},
        {"5",
         "5",
         "3",
         "1",
         {syntax("start beat must be in range 1 - 4"), plain("Error: start bar > end bar")}},
        // A refused beat has its own box; there is no order to compare.
        {"10", "4", "10", "1", {syntax("start beat must be in range 1 - 3")}},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.startBar) + ":" + c.startBeat + " to " + c.endBar + ":" + c.endBeat;
        const std::string stretch =
            std::string(c.startBar) + ":" + c.startBeat + "," + c.endBar + ":" + c.endBeat;
        // Turns the shared boxes into one dialog's boxes. Syntax texts get the dialog's prefix,
        // which is empty for velocity and legato and "source " for the copy, and plain texts stay
        // as they are.
        auto expected = [&](const std::string& prefix) {
            Boxes boxes;
            for (const ParamBox& b : c.boxes) {
                boxes.push_back({b.syntax ? wxString(prefix) + b.text : b.text, b.syntax});
            }
            return boxes;
        };

        // Velocity from its defaults: a passing stretch is followed by ,85,A,1.
        SetVolumeFields volume = volumeDefaults();
        volume.startBar = c.startBar;
        volume.startBeat = c.startBeat;
        volume.endBar = c.endBar;
        volume.endBeat = c.endBeat;
        volume.lastBar = lastBar;
        volume.beats = beats;
        ParamCheck check = checkSetVolume(volume);
        EXPECT_EQ(check.boxes, expected("")) << "velocity " << name << ": " << show(check.boxes);
        EXPECT_EQ(check.result, c.boxes.empty() ? stretch + ",85,A,1" : "") << name;

        // Legato from its defaults: a passing stretch is followed by ,100,1.
        LegatoFields legato = legatoDefaults();
        legato.startBar = c.startBar;
        legato.startBeat = c.startBeat;
        legato.endBar = c.endBar;
        legato.endBeat = c.endBeat;
        legato.lastBar = lastBar;
        legato.beats = beats;
        check = checkLegato(legato);
        EXPECT_EQ(check.boxes, expected("")) << "legato " << name << ": " << show(check.boxes);
        EXPECT_EQ(check.result, c.boxes.empty() ? stretch + ",100,1" : "") << name;

        // Copy from channel 1 to 2: a passing string puts the stretch between the channels with
        // colons and ends in :2:0.
        CopyChannelFields copy = copyFields("1", "2");
        copy.fromBar = c.startBar;
        copy.fromBeat = c.startBeat;
        copy.toBar = c.endBar;
        copy.toBeat = c.endBeat;
        copy.lastBar = lastBar;
        copy.beats = beats;
        check = checkCopyChannel(copy);
        EXPECT_EQ(check.boxes, expected("source ")) << "copy " << name << ": " << show(check.boxes);
        std::string copied = std::string("1:") + c.startBar + ":" + c.startBeat + ":" + c.endBar +
                             ":" + c.endBeat + ":2:0";
        EXPECT_EQ(check.result, c.boxes.empty() ? copied : "") << name;
    }
}

}  // namespace
