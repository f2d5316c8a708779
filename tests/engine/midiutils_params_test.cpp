/*
 * Unit tests for the midiUtils helpers: the field syntax checker, loop-range crossing, numeric and
 * repeat-count parsing, field splitting, file-name parts, bit masks and byte lists built from
 * number lists, reading and writing variable-length quantities, byte swaps, tempo conversion, and
 * the syntax-error message. Most tests loop over a table of inputs and expected results, streaming
 * the input into each failure so the failing row can be identified. The crossing tests build
 * BarBeats in three ways: from a fixed beat count, from nothing, or from a small song list whose
 * signature lines change the bar lengths. The syntax-error fixture routes platform messages into a
 * vector in SetUp and removes that sink in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/qr_lang.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"
#include "platform/notifier.h"
#include "tests/common/test_util.h"
#include "tests/engine/loop_rows.h"

namespace {

// One syntaxCheck row: a format letter, the text to check, and the expected result, where 1 means
// accepted and 0 means rejected.
struct CheckCase {
    const char* format;
    const char* text;
    int expected;
};

TEST(MidiUtilsParams, SyntaxCheckFormats) {
    // The rows pair a rule with a counterexample. Under N, a leading sign is taken but a trailing
    // letter is not. U refuses any sign and a non-ASCII letter. M allows empty items between
    // commas but not a space after one. V needs a divisor from 1 to 16 directly after the slash,
    // so 80/16 passes and 80/17 fails. L refuses bar 0, a start after the end, repeat 0 and a
    // missing repeat, but still accepts 300. An unknown or empty format letter rejects everything.
    const CheckCase cases[] = {
        {"N", "-5", 1},         {"N", "+12", 1},         {"N", "12a", 0},
        {"U", "120", 1},        {"U", "+120", 0},        {"U", "-5", 0},
        {"U", "12\xc3\xa9", 0}, {"B", "12:3", 1},        {"B", "12.3", 0},
        {"B", "1 :2", 1},       {"M", "1,2,10", 1},      {"M", "1, 2", 0},
        {"M", "1,,2", 1},       {"M", "1;2", 0},         {"n", "176,7, 100", 1},
        {"n", "176, 7,100", 0}, {"n", "176,7,100", 1},   {"V", "80/1,100/10", 1},
        {"V", "80/17", 0},      {"V", "-3", 1},          {"V", "80/16", 1},
        {"V", "80/0", 0},       {"V", "80/", 0},         {"V", "80x", 0},
        {"V", "80 /1", 0},      {"D", "p1-4,f5-8", 1},   {"D", "1-4p", 1},
        {"D", " f1-2", 1},      {"D", "q1-2", 0},        {"R", "r1-4,a7-8", 1},
        {"R", "1-4r", 1},       {"R", "a1:2-3:1", 1},    {"R", "p1-4", 0},
        {"L", "1:1-4:4/2", 1},  {"L", "1-4/2", 1},       {"L", "5:1-3:1/2", 0},
        {"L", "1:1-4:4/0", 0},  {"L", "1:1-4:4/300", 1}, {"L", "0:1-4:4/2", 0},
        {"L", "1:1-4:4", 0},    {"L", "1:1-4:4/2x", 0},  {"L", "1:1-4:4/2,6:1-8:1/3", 1},
        {"L", "2:1-2:3/1", 1},  {"L", "1::1-4:4/2", 0},  {"L", "1:1:1-4:4/2", 0},
        {"Z", "12", 0},         {"", "12", 0},
    };
    for (const CheckCase& c : cases) {
        // FromUTF8 turns the two bytes of é into one wide character, so U is tested against a real
        // non-ASCII letter rather than two stray bytes.
        wxString s = wxString::FromUTF8(c.text);
        EXPECT_EQ(midiUtils::syntaxCheck(s, c.format, 0), c.expected)
            << c.format << " '" << c.text << "'";
    }
    // A null format is rejected even when empty text is allowed and the text is not empty.
    wxString s("12");
    EXPECT_EQ(midiUtils::syntaxCheck(s, nullptr, 1), 0);
}

// Dynamics and ritardando ranges carry their letter before or after the bars.
TEST(MidiUtilsParams, MarkedRangesTakeTheirLetterFirstOrLast) {
    // Each letter of each list is tried in every template position: before or after the bars, with
    // or without beats, padded with spaces, and mixed within one list. The '#' in each template is
    // replaced by the letter.
    for (const auto& [format, letters] :
         {std::pair<const char*, const char*>{"D", "pfmzcdPFs"}, {"R", "ar"}}) {
        for (const char* l = letters; *l != '\0'; ++l) {
            for (std::string text :
                 {"#1-4", "1-4#", "#3:2-4:4", "3:2-4:4#", " # 1-4 ", " 1-4 # ", "#1-4,5-8#"}) {
                std::replace(text.begin(), text.end(), '#', *l);
                EXPECT_EQ(midiUtils::syntaxCheck(wxString(text), format, 0), 1)
                    << format << " '" << text << "'";
            }
        }
    }
    const CheckCase cases[] = {
        // The help page's and the range list's own examples.
        {"D", "3:2-4:4c,9-12p", 1},
        {"D", "3:2-4:4c", 1},
        {"R", "9-12r", 1},
        {"R", "9-12r,14-15a", 1},
        // Stored settings files may hold the letter first; a list may mix both.
        {"D", "c3:2-4:4,p9-12", 1},
        {"D", "c3:2-4:4,9-12p", 1},
        {"D", "3:2-4:4c,p9-12", 1},
        {"R", "r9-12,14-15a", 1},
        {"D", "p1-4,,f5-8", 1},
        {"D", "p1-4,", 1},
        // A range without its letter, or with one the list does not know.
        {"D", "1-4", 0},
        {"D", "p1-4,5-8", 0},
        {"D", "1-4p,5-8", 0},
        {"D", "5-8,1-4p", 0},
        {"D", "1-4q", 0},
        {"D", "1-4r", 0},
        {"R", "1-4p", 0},
        {"R", "9-12", 0},
        {"R", "r1-4,9-12", 0},
        // One letter to a range, at one of its ends.
        {"D", "p1-4f", 0},
        {"D", "pf1-4", 0},
        {"D", "1-4pf", 0},
        {"D", "1-p4", 0},
        {"D", "1:p2-4", 0},
        {"R", "9-r12", 0},
        {"R", "9-12rr", 0},
        {"D", "1-4p;5-8f", 0},
        {"D", "1-4p/2", 0},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(midiUtils::syntaxCheck(wxString(c.text), c.format, 0), c.expected)
            << c.format << " '" << c.text << "'";
    }
}

// L ranges must end with a slash and a repeat count. Beats may be given on either end, on both, or
// on neither. Every range in a list is checked, so one reversed range such as 4-3 rejects the
// whole list, while an equal start and end such as 3-3 is allowed.
TEST(MidiUtilsParams, LoopRangesTakeTheirBeatsOrNot) {
    const std::pair<const char*, int> cases[] = {
        {"5-8/2", 1},   {"2:1-3/2", 1}, {"2-3:4/2", 1},   {"1-4/2,6-8/3", 1}, {"3-3/1", 1},
        {"3-2/2", 0},   {"3:1-2/2", 0}, {"0-2/2", 0},     {"2-/2", 0},        {"-3/2", 0},
        {"2-3-4/2", 0}, {"2/2-3", 0},   {"2:1:1-3/2", 0}, {"2-3/2,4-3/1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(midiUtils::syntaxCheck(wxString(c.first), "L", 0), c.second) << c.first;
    }
}

// Ranges may follow each other, touch or hold one another; two that share
// beats without one holding the other cross. Ranges are the beats they reach
// in the song's bars: an end without a beat, or with one past its bar's last,
// reaches through the bar's last beat, and a start past it begins the next bar.
TEST(MidiUtilsParams, CrossingRanges) {
    // Worked case: with 4 beats per bar, 2:1-3:3 stops one beat short of bar 3's end, so 3-3
    // (3:1-3:4) sticks out and the two cross. With 3 beats, 3:3 is the last beat, so 3-3 is held
    // and they do not cross.
    const struct {
        const char* list;
        unsigned beats;  // per bar
        bool crossing;
    } cases[] = {
        {"", 4, false},
        {"2-5/1", 4, false},
        {"2-5/2,3-3/1", 4, false},
        {"2-5/1,3-3/2", 4, false},
        {"3-3/1,2-5/2", 4, false},
        {"2-2/1,3-3/1", 4, false},
        {"2:1-2:2/1,2:3-3:4/1", 4, false},
        {"2-4/1,2-4/2", 4, false},
        {"2-4/1,4:2-4:3/1", 4, false},
        {"2-4/1,3-5/1", 4, true},
        {"3-5/1,2-4/1", 4, true},
        {"2:2-3:1/1,3:1-3:2/1", 4, true},
        {"2-3/1,3:4-4/1", 4, true},
        {"1-2/1,5-6/1,6-7/1", 4, true},
        // Beats named or not: the same stretches.
        {"2:1-3:4/1,3-3/1", 4, false},
        {"3-3/1,2:1-3:4/1", 4, false},
        {"2-3:7/1,3-3/1", 4, false},
        {"2:1-3:3/1,3-3/1", 4, true},
        {"2:1-3:3/1,3-3/1", 3, false},
        {"5-6/3,4-6:6/1", 6, false},
        {"5-6/3,4-6:5/1", 6, true},
        // A start past its bar's last beat begins the next bar.
        {"2:5-3/1,2-2/1", 4, false},
        {"2:5-3/1,2-2/1", 6, true},
    };
    // Passing a null song gives every bar c.beats beats. Example: 2:5 with 4 beats begins bar 3,
    // so 2:5-3 and 2-2 only follow each other. With 6 beats, 2:5 stays in bar 2 and shares 2:5-2:6
    // with 2-2 without either holding the other, which is a crossing.
    for (const auto& c : cases) {
        EXPECT_EQ(midiUtils::crossingRanges(c.list, BarBeats(c.beats, nullptr)), c.crossing)
            << c.list << " in bars of " << c.beats;
    }
}

TEST(MidiUtilsParams, LoopRowsCrossByTheBeatsOfTheirBars) {
    // Each shared row is checked against bars of its numerator alone; the denominator appears only
    // in the failure text.
    for (const testutil::LoopRow& row : testutil::loopRows()) {
        EXPECT_EQ(midiUtils::crossingRanges(row.loops, BarBeats(row.numerator, nullptr)),
                  row.crossing)
            << row.loops << " in " << row.numerator << "/" << row.denominator;
    }
}

// Read with no bar's length known, a named beat is never past its bar.
TEST(MidiUtilsParams, CrossingRangesWithoutTheBars) {
    // These two ranges do not cross in 4-beat bars, but they do here: with no bar length known,
    // 3:4 is not known to be bar 3's last beat. The second row needs no bar lengths because 2-5
    // holds 3-3 in any case.
    EXPECT_TRUE(midiUtils::crossingRanges("2:1-3:4/1,3-3/1", BarBeats()));
    EXPECT_FALSE(midiUtils::crossingRanges("2-5/2,3-3/1", BarBeats()));
}

// The signature in force at each bar counts its beats.
TEST(MidiUtilsParams, CrossingRangesCountEachBarsOwnBeats) {
    DL_LIST song;
    song.append("00000000 00000 0001 01 000000 ff58040402180800");
    song.append("00000960 00000 0002 01 000000 ff58040302180800");
    song.append("00001680 00000 0003 01 000000 ff58040402180800");
    // The expectations below show bar 2 with three beats and bars 1 and 3 with four, each taken
    // from the signature line at that bar.
    const BarBeats beats(4, &song);
    // Here 2:3 is bar 2's last beat, so 1:1-2:3 holds 2-2. In bar 3, 3:3 leaves beat 4 of 3-3
    // outside the first range, so they cross, while 3:4 holds it again.
    EXPECT_FALSE(midiUtils::crossingRanges("1:1-2:3/1,2-2/1", beats));
    EXPECT_TRUE(midiUtils::crossingRanges("1:1-3:3/1,3-3/1", beats));
    EXPECT_FALSE(midiUtils::crossingRanges("1:1-3:4/1,3-3/1", beats));
}

// With the third argument set, empty text passes under every format letter, even the unknown Z.
// Without it, empty text fails under each one.
TEST(MidiUtilsParams, SyntaxCheckOfEmptyTextFollowsEmptyAllowed) {
    wxString empty;
    for (const char* format : {"N", "U", "B", "M", "n", "V", "D", "R", "L", "Z"}) {
        EXPECT_EQ(midiUtils::syntaxCheck(empty, format, 1), 1) << format;
        EXPECT_EQ(midiUtils::syntaxCheck(empty, format, 0), 0) << format;
    }
}

TEST(MidiUtilsParams, IsNumeric) {
    // Only digits and sign characters pass, even in an order like +-12. A space, a point or a
    // letter fails, and empty text passes.
    const std::pair<const char*, int> cases[] = {{"", 1},    {"123", 1}, {"+-12", 1},
                                                 {"1 2", 0}, {"1.5", 0}, {"x", 0}};
    for (const auto& c : cases) {
        wxString s(c.first);
        EXPECT_EQ(midiUtils::isNumeric(s), c.second) << c.first;
    }
}

TEST(MidiUtilsParams, RepeatCount) {
    // Only the first range's count is read, so 1-4/7,8-9/2 gives 7. No slash gives 1. Faults give
    // negative codes: nothing after the slash gives -1, a non-number or a trailing space gives -2,
    // and a comma right after the slash gives -3. Counts above 255, even ones too large for any
    // integer, become 255.
    const std::pair<const char*, int> cases[] = {
        {"1-4", 1},
        {"1-4/", -1},
        {"1-4/x", -2},
        {"1-4/,5", -3},
        {"1-4/7,8-9/2", 7},
        {"1:1-2:1/300", 255},
        {"1-4/2 ", -2},
        {"1-4/99999999999999999999999", 255},
        {"", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(midiUtils::getRepeatCount(c.first), c.second) << c.first;
    EXPECT_EQ(midiUtils::getRepeatCount(nullptr), 1);
}

TEST(MidiUtilsParams, Fields) {
    struct Case {
        const char* buf;
        int no;
        char sep;
        const char* field;
        const char* fieldX;
    } cases[] = {
        {"a|b|c", 0, '|', "a", "a"}, {"a|b|c", 1, '|', "b", "b"},
        {"a|b|c", 2, '|', "", "c"},  {"a|b|c", 3, '|', "", ""},
        {"a||c|", 1, '|', "", ""},   {"a||c|", 2, '|', "c", "c"},
        {"", 0, '|', "", ""},        {"abc", 0, '|', "", "abc"},
        {"a|b", -1, '|', "", ""},    {"00000960 00012", 0, ' ', "00000960", "00000960"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::getField(c.buf, c.no, c.sep), c.field) << c.buf << " " << c.no;
        EXPECT_EQ(midiUtils::getFieldX(c.buf, c.no, c.sep), c.fieldX) << c.buf << " " << c.no;
    }
    EXPECT_EQ(midiUtils::getField(nullptr, 0, '|'), "");
    EXPECT_EQ(midiUtils::getFieldX(nullptr, 0, '|'), "");
    std::string longField(100000, 'z');
    // A 100000-character field comes back whole, so the field length is not capped at any fixed
    // buffer size.
    EXPECT_EQ(midiUtils::getField((longField + "|").c_str(), 0, '|'), longField);
}

TEST(MidiUtilsParams, CleanBuf) {
    char a[] = "abc\r\ndef";
    // cleanBuf ends the string at the first CR or LF and also overwrites the character after it.
    // Both bytes of a CR LF become '\0', and the text beyond them stays in place.
    midiUtils::cleanBuf(a);
    EXPECT_STREQ(a, "abc");
    EXPECT_EQ(a[4], '\0');
    EXPECT_STREQ(a + 5, "def");
    char b[] = "line\n";
    midiUtils::cleanBuf(b);
    EXPECT_STREQ(b, "line");
    // Calling cleanBuf with a null pointer must return without faulting the test.
    midiUtils::cleanBuf(nullptr);
}

TEST(MidiUtilsParams, BaseNameDropsFolderAndLastExtension) {
    // Both slash and backslash end a folder name. Only the last extension is dropped, whatever its
    // case. A name starting with a dot keeps it whole, and a dot in a folder name is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\songs\\my.song.mid", "my.song"},
        {"waltz.mid", "waltz"},
        {"/tmp/a/waltz.mid", "waltz"},
        {"./waltz.MID", "waltz"},
        {"noext", "noext"},
        {".hidden", ".hidden"},
        {"dir/.hidden", ".hidden"},
        {"dir.x/file", "file"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(midiUtils::basename(c.first), c.second) << c.first;
    EXPECT_EQ(midiUtils::basename(nullptr), "");
}

TEST(MidiUtilsParams, ExtensionOfTheLastComponent) {
    // The extension keeps its dot and its case. A name made only of a leading dot part has none, a
    // trailing dot alone gives ".", and dots in folder names do not count.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\songs\\my.song.mid", ".mid"},
        {"x.Mid", ".Mid"},
        {".hidden", ""},
        {"dir/.hidden", ""},
        {"./v1.2/song", ""},
        {"a.", "."},
        {"noext", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(midiUtils::extension(c.first), c.second) << c.first;
    EXPECT_EQ(midiUtils::extension(nullptr), "");
}

TEST(MidiUtilsParams, BitMaskFromString) {
    struct Case {
        const char* def;
        int base;
        unsigned expected;
    } cases[] = {
        {"1,3,10", 1, (1u << 0) | (1u << 2) | (1u << 9)},
        {"0,40", 1, 1u << 31},
        {"0,40", 0, (1u << 0) | (1u << 31)},
        {"16", 1, 1u << 15},
        {"1234567890123456789012345678901234567890", 0, 1u << 31},
        {"a b;c", 0, 0},
        {"", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(midiUtils::bitMaskFromString(c.def, c.base)), c.expected)
            << c.def;
    }
    EXPECT_EQ(midiUtils::bitMaskFromString(nullptr, 1), 0);
}

// Takes ownership of the buffer bytesFromList returns, reads BYTES_FROM_LIST_SIZE bytes from it,
// and frees it with delete[] through the unique_ptr.
std::vector<unsigned> bytesOf(const char* def) {
    std::unique_ptr<unsigned char[]> bytes(midiUtils::bytesFromList(def));
    return std::vector<unsigned>(bytes.get(), bytes.get() + midiUtils::BYTES_FROM_LIST_SIZE);
}

TEST(MidiUtilsParams, BytesFromList) {
    std::vector<unsigned> expected(512, 0);
    expected[0] = 176;
    expected[1] = 7;
    expected[2] = 100;
    EXPECT_EQ(bytesOf("176, 7, 100"), expected);
    // Runs of commas, spaces and semicolons all separate values, and the trailing letter after 100
    // adds nothing.
    EXPECT_EQ(bytesOf("176,,,  7;100x"), expected);

    std::vector<unsigned> cut(512, 0);
    // Only the low byte is kept: 300 & 0xff is 44.
    cut[0] = 300 & 0xff;
    EXPECT_EQ(bytesOf("300"), cut);
    EXPECT_EQ(bytesOf(nullptr), std::vector<unsigned>(512, 0));

    std::string many;
    // 600 values between 1 and 200 overflow the list. Only the first 511 are stored, and the last
    // byte stays 0.
    for (int i = 0; i < 600; ++i) many += std::to_string(i % 200 + 1) + ",";
    std::vector<unsigned> b = bytesOf(many.c_str());
    for (int i = 0; i < 511; ++i) EXPECT_EQ(b[i], static_cast<unsigned>(i % 200 + 1)) << i;
    EXPECT_EQ(b[511], 0u);  // the list always ends with a 0 byte
}

TEST(MidiUtilsParams, ByteArrayFromString) {
    std::unique_ptr<unsigned char[]> bytes(
        midiUtils::byteArrayFromString("5,10 2047,2048,5000", 3));
    for (int i = 0; i < midiUtils::BYTE_ARRAY_SIZE; ++i) {
        unsigned expected = (i == 5 || i == 10 || i == 2047) ? 3 : 0;
        EXPECT_EQ(bytes[i], expected) << i;
    }
    std::unique_ptr<unsigned char[]> none(midiUtils::byteArrayFromString(nullptr, 3));
    EXPECT_EQ(none[0], 0);
}

TEST(MidiUtilsParams, ReadVar) {
    struct Case {
        std::vector<unsigned char> bytes;
        size_t avail;
        unsigned long value;
        int used;
    } cases[] = {
        {{0x81, 0x00}, 4, 128, 2},
        {{0x00}, 4, 0, 1},
        {{0x7f, 0x55}, 4, 127, 1},
        {{0xff, 0xff, 0xff, 0x7f}, 4, 0x0fffffff, 4},
        {{0x81, 0x80, 0x80, 0x80, 0x00}, 4, 0x00200000, 4},  // never more than four bytes
        {{0x81, 0x00}, 1, 0, 0},                             // the quantity does not fit
        {{0x81, 0x00}, 2, 128, 2},
        {{0x05}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The value is preset to 77 so that an expected 0 proves readVar wrote it.
        unsigned long value = 77;
        EXPECT_EQ(
            midiUtils::readVar(reinterpret_cast<const char*>(c.bytes.data()), &value, c.avail),
            c.used);
        EXPECT_EQ(value, c.value);
    }
}

TEST(MidiUtilsParams, ReadVarHexStopsAtTheEndOfTheText) {
    struct Case {
        const char* text;
        unsigned long value;
        int used;
    } cases[] = {
        {"8100", 128, 4},
        {"8100ff", 128, 4},
        {"7f", 127, 2},
        {"03", 3, 2},
        {"ff", 0, 0},
        {"81zz", 0, 0},
        {"8", 0, 0},
        {"", 0, 0},
        {"ffffff7f", 0x0fffffff, 8},
        {"8181818181", 0x00204081, 8},
    };
    for (const Case& c : cases) {
        // The text lies at the very end of its buffer, so a read past it is caught.
        std::unique_ptr<char[]> buf(new char[strlen(c.text) + 1]);
        memcpy(buf.get(), c.text, strlen(c.text) + 1);
        unsigned long value = 77;
        EXPECT_EQ(midiUtils::readVarHex(buf.get(), &value), c.used) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(MidiUtilsParams, MakeVarLengthAlwaysWritesFourBytes) {
    struct Case {
        long value;
        unsigned char bytes[4];
    } cases[] = {
        {64, {0x80, 0x80, 0x80, 0x40}},         {0, {0x80, 0x80, 0x80, 0x00}},
        {480, {0x80, 0x80, 0x83, 0x60}},        {0x0fffffff, {0xff, 0xff, 0xff, 0x7f}},
        {0x10000000, {0x80, 0x80, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        short n = 0;
        uint32_t v = midiUtils::makeVarLength(c.value, &n);
        EXPECT_EQ(n, 4);
        // memcmp compares in memory order, so the byte readVar takes first must sit at v's lowest
        // address.
        EXPECT_EQ(memcmp(&v, c.bytes, 4), 0) << c.value;
        unsigned long back = 0;
        EXPECT_EQ(midiUtils::readVar(reinterpret_cast<const char*>(&v), &back), 4);
        EXPECT_EQ(back, static_cast<unsigned long>(c.value) & 0x0fffffff);
    }
}

TEST(MidiUtilsParams, ByteSwaps) {
    // The results are cast to unsigned types so the check sees only the byte order, not how the
    // sign bit is extended.
    EXPECT_EQ(static_cast<uint16_t>(midiUtils::swapShort(0x1234)), 0x3412);
    EXPECT_EQ(static_cast<uint16_t>(midiUtils::swapShort(static_cast<short>(0xff00))), 0x00ff);
    EXPECT_EQ(static_cast<uint32_t>(midiUtils::swapLong(0x12345678)), 0x78563412u);
    EXPECT_EQ(static_cast<uint32_t>(midiUtils::swapLong(static_cast<int32_t>(0x800000ffu))),
              0xff000080u);
}

TEST(MidiUtilsParams, DurationFromBpm) {
    // The result is microseconds per beat, 60000000 / bpm: 120 bpm gives 500000. For 0 bpm the
    // result is 0.
    EXPECT_EQ(midiUtils::getDurationFromBpm(120), 500000u);
    EXPECT_EQ(midiUtils::getDurationFromBpm(100), 600000u);
    EXPECT_EQ(midiUtils::getDurationFromBpm(1), 60000000u);
    EXPECT_EQ(midiUtils::getDurationFromBpm(0), 0u);  // no division by zero
}

class MidiUtilsSyntaxError : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink records each shown message as a pair of text and caption. TearDown passes
        // nullptr to remove it, so later tests do not write into a destroyed fixture.
        platform::setMessageSink([this](const std::string& text, const std::string& caption) {
            shown.emplace_back(text, caption);
        });
    }
    void TearDown() override { platform::setMessageSink(nullptr); }

    std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(MidiUtilsSyntaxError, ShowsMessage106FollowedByTheNotice) {
    std::string dir = testutil::makeTempDir("quorin-lang");
    std::string file = dir + "/language.ini";
    // Entry 0106 of the [en] section supplies the text placed before the notice.
    testutil::writeFile(file, "[en]\r\n0106=Wrong input in field \r\n");
    QR_LANG lang("en", file.c_str());
    std::string longNotice(3000, 'n');
    midiUtils::syntaxError(wxString("Tempo"), &lang);
    midiUtils::syntaxError(wxString(longNotice), &lang);
    // With no language object, only the notice itself is shown.
    midiUtils::syntaxError(wxString("Bar"), nullptr);
    // The directory is removed only after all three calls, which are the only ones that use the
    // language file.
    testutil::removeTree(dir);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, "Wrong input in field Tempo");
    // The caption comes out as Message for a message built from the language file.
    EXPECT_EQ(shown[0].second, "Message");
    EXPECT_EQ(shown[1].first, "Wrong input in field " + longNotice);  // nothing cut
    EXPECT_EQ(shown[2].first, "Bar");
}

}  // namespace
