/*
 * Checks reply decoding in two steps. splitReply cuts a frame's content at '=', newline or NUL
 * into fields. decodeReply turns those fields into events, each a one-character type and a text,
 * plus a flag asking the receiver to stop. The decode helper chains both steps, so each table row
 * gives content in and the events and end flag out. Rows are grouped by whether the first field
 * alone picks the event, the second field picks it, or tracing adds an OK line, and decimalValue's
 * number parsing is checked last.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "app/ReplyDecoder.h"

namespace {

using quorinapp::decodeReply;
using quorinapp::splitReply;

using Events = std::vector<std::pair<char, std::string>>;

// With the operation byte in front, "PPOK=Written=a.ly" has first field "PPOK" while "POK=..." has
// "POK". The events must match in order, and endReceiving must match exactly.
struct DecodeCase {
    std::string content;  // frame content: operation byte, then the reply
    bool tracing;
    Events events;
    bool endReceiving;
};

// Lets gtest print a failing parameter as its quoted content and tracing flag instead of the
// struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << '"' << c.content << '"' << (c.tracing ? " tracing" : "");
}

// Flattens ReplyDecoding's events into (type, text) pairs so whole lists compare with EXPECT_EQ;
// the end flag comes back through end.
Events decode(const std::string& content, bool tracing, bool* end) {
    quorinapp::ReplyDecoding d = decodeReply(splitReply(content.data(), content.size()), tracing);
    Events events;
    for (const auto& e : d.events) events.emplace_back(e.type, e.text);
    *end = d.endReceiving;
    return events;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, EventsAndEnd) {
    const DecodeCase& c = GetParam();
    bool end = false;
    EXPECT_EQ(decode(c.content, c.tracing, &end), c.events);
    EXPECT_EQ(end, c.endReceiving);
}

// In these rows the first field alone picks the event, and the text is a display label, '=', the
// second field and a newline, so "PTIMESIGN=3/4" gives 'e' "timesign=3/4\n". A VOLSTATS reply with
// an empty second field posts nothing.
INSTANTIATE_TEST_SUITE_P(
    FirstField, DecodeTest,
    ::testing::Values(
        // Only the second field of an error is shown, never a file name after it.
        DecodeCase{"PERROR=File not found=x.mid", false, {{'E', "Error=File not found\n"}}, false},
        DecodeCase{"PERROR==x", false, {{'E', "Error=\n"}}, false},
        DecodeCase{"PTEXT=hello", false, {{'e', "Text=hello\n"}}, false},
        DecodeCase{"PTRACKNAME=Piano", false, {{'e', "Track name=Piano\n"}}, false},
        DecodeCase{"PINSTRUMENT=Strings", false, {{'e', "Instrument=Strings\n"}}, false},
        DecodeCase{"PPROGRAMCHANGE=5", false, {{'e', "ProgramChange=5\n"}}, false},
        DecodeCase{"PCOPYRIGHT=(c) me", false, {{'e', "Copyright=(c) me\n"}}, false},
        DecodeCase{"PSETTEMPO=500000", false, {{'e', "Tempo=500000\n"}}, false},
        DecodeCase{"PTIMESIGN=3/4", false, {{'e', "timesign=3/4\n"}}, false},
        DecodeCase{"PVOLSTATS=1 60 100 80 3", false, {{'v', "VolStats=1 60 100 80 3\n"}}, false},
        DecodeCase{"PVOLSTATS==x", false, {}, false},
        // A first-field row ends the decoding even when the second field is known.
        DecodeCase{"PTEXT=Play over", false, {{'e', "Text=Play over\n"}}, false}));

// In these rows the second field after INFO or OK is the key, and the third field becomes the text
// with no label or newline, so "PINFO=Bpm=120" gives 'B' "120". Keys match case-sensitively, so
// "nobars" posts nothing, and a missing third field gives empty text, so "POK=Takt" gives 'T' "".
// Exiting and EXIT only set the end flag. A Warning keeps everything after "Warning=", its own '='
// signs included, and gains a newline.
INSTANTIATE_TEST_SUITE_P(
    SecondField, DecodeTest,
    ::testing::Values(
        DecodeCase{"PINFO=Play over", false, {{'x', ""}}, false},
        DecodeCase{"PINFO=Takt=12:3|0:05:07", false, {{'T', "12:3|0:05:07"}}, false},
        DecodeCase{"POK=Takt", false, {{'T', ""}}, false},
        DecodeCase{"PINFO=Beat=0:01", false, {{'S', "0:01"}}, false},
        DecodeCase{"PINFO=Bpm=120", false, {{'B', "120"}}, false},
        DecodeCase{"PINFO=Keysign=-3", false, {{'K', "-3"}}, false},
        DecodeCase{"PINFO=Measure=3/4", false, {{'M', "3/4"}}, false},
        DecodeCase{"POK=TEXT=hello", false, {{'e', "hello"}}, false},
        DecodeCase{"POK=MetronomeFile=m.mid", false, {{'e', "Metronome=m.mid"}}, false},
        DecodeCase{"POK=MusicXml=s.xml", false, {{'e', "MusicXml=s.xml"}}, false},
        DecodeCase{"PPOK=Written=a.ly", false, {{'e', "Written=a.ly"}}, false},
        DecodeCase{"PPOK=TempFn=./_quorin1_.dmp", false, {{'z', "./_quorin1_.dmp"}}, false},
        DecodeCase{"POK=Device name=Built-in synthesizer (FluidSynth)",
                   false,
                   {{'D', "Built-in synthesizer (FluidSynth)"}},
                   false},
        DecodeCase{"POK=Device=1", false, {{'d', "1"}}, false},
        DecodeCase{"POK=Number of tracks=3", false, {{'t', "3"}}, false},
        DecodeCase{"POK=Nobars=57", false, {{'b', "57"}}, false},
        DecodeCase{"POK=ChannelsUsed=1100000000000000", false, {{'u', "1100000000000000"}}, false},
        // What a load could not read is a line of the message area, the file name whole.
        DecodeCase{"POK=Warning", false, {}, false},
        DecodeCase{"POK=Warning=the file ends early: /songs/a=b.mid",
                   false,
                   {{'e', "the file ends early: /songs/a=b.mid\n"}},
                   false},
        DecodeCase{"PINFO=Warning=no note of this play can sound (every note is skipped)",
                   false,
                   {{'e', "no note of this play can sound (every note is skipped)\n"}},
                   false},
        DecodeCase{"POK=Exiting", false, {}, true}, DecodeCase{"PINFO=EXIT", false, {}, true},
        // Known replies that show nothing, and unknown ones.
        DecodeCase{"POK=Playing", false, {}, false},
        DecodeCase{"POK=Interrupted", false, {}, false},
        // The window counts the answers to its pauses.
        DecodeCase{"POK=Paused", false, {{'p', ""}}, false},
        DecodeCase{"POK=Filter=1,2", false, {}, false},
        DecodeCase{"POK=Transpose=2", false, {}, false},
        DecodeCase{"POK=Volume=100", false, {}, false},
        DecodeCase{"POK=Velocity=3", false, {}, false},
        DecodeCase{"POK=nobars=5", false, {}, false},
        DecodeCase{"PHELLO=World=1", false, {}, false}, DecodeCase{"PINFO", false, {}, false},
        DecodeCase{"PERROR=", false, {}, false}, DecodeCase{"", false, {}, false}));

// With tracing on, a first field of exactly "POK" first adds 'e' with "OK:", the second field and
// a newline, and then decodes as usual, so Exiting both shows a line and ends. Other first fields
// decode as they do without tracing.
INSTANTIATE_TEST_SUITE_P(
    Tracing, DecodeTest,
    ::testing::Values(
        DecodeCase{"POK=Playing", true, {{'e', "OK:Playing\n"}}, false},
        // The "OK" text comes first, then the second field is decoded too.
        DecodeCase{"POK=Nobars=57", true, {{'e', "OK:Nobars\n"}, {'b', "57"}}, false},
        DecodeCase{"POK=Exiting", true, {{'e', "OK:Exiting\n"}}, true},
        // Only a first field of exactly "POK" counts.
        DecodeCase{"PPOK=Written=a.ly", true, {{'e', "Written=a.ly"}}, false},
        DecodeCase{"PERROR=Already playing", true, {{'E', "Error=Already playing\n"}}, false},
        DecodeCase{"PINFO=Play over", true, {{'x', ""}}, false}));

struct SplitCase {
    std::string data;
    std::vector<std::string> fields;
};

// '=', '\n' and NUL each split, while '\r' is no separator and stays in its field; traced,
// "A\nB=C" gives "A", "B" and "C".
TEST(SplitReply, SeparatorsAndEmptyFields) {
    const SplitCase cases[] = {
        {"PLAY", {"PLAY"}},
        {"A=B", {"A", "B"}},
        // A trailing separator adds no field, two in a row add an empty one.
        {"A=", {"A"}},
        {"A==B", {"A", "", "B"}},
        {"=X", {"", "X"}},
        {"A\nB=C", {"A", "B", "C"}},
        {std::string("A\0B", 3), {"A", "B"}},
        {"A\r=B", {"A\r", "B"}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(splitReply(c.data.data(), c.data.size()), c.fields) << c.data;
    }
    // A null pointer yields no fields, whatever length is passed.
    EXPECT_TRUE(splitReply(nullptr, 5).empty());
    // Only len bytes are read.
    EXPECT_EQ(splitReply("A=BCD", 3), (std::vector<std::string>{"A", "B"}));
}

TEST(SplitReply, LongFieldsStayWhole) {
    const std::string name(300, 'n');
    const std::string content = "PPOK=Written=" + name;
    bool end = false;
    EXPECT_EQ(decode(content, false, &end), (Events{{'e', "Written=" + name}}));
    const std::string huge(100000, 'x');
    // 9 is the length of "POK=TEXT=", so the third field must be the 100000 x's unchanged.
    auto fields = splitReply(("POK=TEXT=" + huge).data(), 9 + huge.size());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2], huge);
}

// decimalValue skips leading spaces, takes one optional sign and then digits up to the first
// non-digit, and clamps past int's range. So "12:3" gives 12, "+7x" gives 7 and "99999999999"
// gives INT_MAX, while no digit at all ("", "x1", "-") gives 0.
TEST(DecimalValue, LeadingDigitsOnly) {
    const std::pair<std::string, int> cases[] = {
        {"57", 57},
        {"12:3", 12},
        {"-3", -3},
        {"+7x", 7},
        {" 42", 42},
        {"", 0},
        {"x1", 0},
        {"-", 0},
        {"0009", 9},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(quorinapp::decimalValue(c.first), c.second) << c.first;
}

}  // namespace
