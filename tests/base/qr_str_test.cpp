/*
 * Tests QR_STR, a growable C string whose capacity is reported by size(). A new string gets its
 * text length plus 256. When a change no longer fits with its terminator, the capacity becomes the
 * old capacity plus the new length, and it never shrinks. Besides growth, the tests cover
 * positional and whole comparison, editing, tokenizing, replacing and a small printf-like format.
 * Several tests pass the string's own buffer as an argument to check that growth does not
 * invalidate it.
 */
#include "base/qr_str.h"

#include <gtest/gtest.h>

#include <string>

// 300 characters give 300+256 = 556. After appending 300 more, the 601 bytes needed exceed 556, so
// the capacity becomes 556+600 = 1156.
TEST(QrStr, CapacityFromTextThenAppend) {
    std::string t300(300, 'a');
    QR_STR s(t300.c_str());
    EXPECT_EQ(s.size(), 556u);
    s.append(t300.c_str());
    EXPECT_EQ(s.size(), 1156u);
    EXPECT_EQ(s.length(), 600u);
    EXPECT_EQ(std::string(s.c_str()), t300 + t300);
}

// 255 characters and the NUL fill 256 bytes. The 256th character grows the capacity to 256+256.
TEST(QrStr, CapacityOfSingleByteAppends) {
    QR_STR s;
    EXPECT_EQ(s.size(), 256u);
    for (int i = 0; i < 255; i++) s.append('x');
    EXPECT_EQ(s.size(), 256u);
    s.append('y');
    EXPECT_EQ(s.size(), 512u);
    EXPECT_EQ(s.length(), 256u);
    EXPECT_EQ(s[255], 'y');
    EXPECT_EQ(s[256], '\0');
}

TEST(QrStr, CapacityOfCopyAndAssign) {
    QR_STR a("hello");
    QR_STR b(a);
    // The copy is sized from its text, 5+256, not from a's capacity.
    EXPECT_EQ(b.size(), 261u);
    EXPECT_TRUE(b == a);
    std::string t400(400, 'z');
    b = t400.c_str();
    // 400 characters no longer fit in 261, so the capacity becomes 261+400. The shorter assignment
    // that follows keeps it.
    EXPECT_EQ(b.size(), 661u);
    b = "short";
    EXPECT_EQ(b.size(), 661u);
    EXPECT_STREQ(b.c_str(), "short");
    QR_STR c;
    c = b;
    // Assignment between strings keeps c's own 256 because "short" fits.
    EXPECT_EQ(c.size(), 256u);
    EXPECT_STREQ(c.c_str(), "short");
}

// Returns 0 when len characters from pos match and 0 for len ≤ 0. At the first difference it
// returns the string's char minus the text's char, so 'd'-'c' gives 1 and byte 0xff enters as -1.
// It returns -2 when pos is outside the string or the string ends first.
TEST(QrStr, ComparePositional) {
    struct Case {
        const char* str;
        int pos, len;
        const char* text;
        int want;
    } cases[] = {
        {"abcd", 0, 3, "abc", 0},       {"ab", 0, 3, "abc", -2},  {"abd", 0, 3, "abc", 1},
        {"xabc", 1, 3, "abc", 0},       {"abc", 0, 0, "zzz", 0},  {"abc", 0, -1, "zzz", 0},
        {"abc", 3, 1, "a", -2},         {"abc", -1, 2, "ab", -2}, {"abc", 0, 5, "ab", 'c'},
        {"a\xff", 1, 1, "a", -1 - 'a'},
    };
    for (const auto& c : cases) {
        QR_STR s(c.str);
        EXPECT_EQ(s.compare(c.pos, c.len, c.text), c.want)
            << c.str << " " << c.pos << " " << c.len << " " << c.text;
    }
}

// Whole comparison returns 1 for equal and 0 otherwise, the opposite sense of the positional form.
// A null text equals only an empty string.
TEST(QrStr, WholeCompareAndEquality) {
    QR_STR s("abc");
    EXPECT_EQ(s.compare("abc"), 1);
    EXPECT_TRUE(s == "abc");
    EXPECT_EQ(s.compare(QR_STR("abc")), 1);
    EXPECT_EQ(s.compare("abd"), 0);
    EXPECT_FALSE(s == "abd");
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(s != QR_STR("ab"));
    EXPECT_FALSE(s == static_cast<const char*>(nullptr));
    EXPECT_TRUE(QR_STR() == static_cast<const char*>(nullptr));
}

TEST(QrStr, EraseKeepsCapacity) {
    std::string t300(300, 'q');
    QR_STR s(t300.c_str());
    s.append("0123456789");
    unsigned cap = s.size();
    s.erase();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.size(), cap);
}

// Texts that point into the string itself stay valid across growth.
TEST(QrStr, AliasedArguments) {
    // Appending s to itself twice gives 200, 400, then 800 characters, although each append must
    // grow the buffer it reads from.
    std::string t200(200, 'k');
    QR_STR s(t200.c_str());
    s.append(s);
    s.append(s);
    EXPECT_EQ(std::string(s.c_str()), std::string(800, 'k'));

    QR_STR g;
    for (int i = 0; i < 250; i++) g.append(char('a' + i % 26));
    // Appends the 249 characters after the first, giving 499. Position 250 starts the copy with
    // 'b'.
    g.append(g.c_str() + 1);
    EXPECT_EQ(g.length(), 499u);
    EXPECT_EQ(g[250], 'b');

    QR_STR t("xhello");
    t = t.c_str() + 1;
    EXPECT_STREQ(t.c_str(), "hello");
    QR_STR& same = t;
    t = same;
    EXPECT_STREQ(t.c_str(), "hello");
    t.append(&t);
    EXPECT_STREQ(t.c_str(), "hellohello");
    // Inserts "hello" taken from the string's own tail at position 2, giving "he" + "hello" +
    // "llohello".
    t.insert(2, t.c_str() + 5);
    EXPECT_STREQ(t.c_str(), "hehellollohello");
}

// Null texts and null QR_STR pointers act as empty.
TEST(QrStr, NullTextsActAsEmpty) {
    QR_STR s(static_cast<const char*>(nullptr));
    EXPECT_STREQ(s.c_str(), "");
    s.append(static_cast<const char*>(nullptr));
    s.append(static_cast<const QR_STR*>(nullptr));
    QR_STR copy(static_cast<const QR_STR*>(nullptr));
    EXPECT_EQ(copy.length(), 0u);
    s = "x";
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}

// truncate and setLength only shorten. Values past the length or below zero are ignored, and 0
// empties the string.
TEST(QrStr, TruncateNeverLengthens) {
    QR_STR s("abcdef");
    s.append("ghij");
    s.truncate(3);
    EXPECT_STREQ(s.c_str(), "abc");
    // Bytes past the text are stale; asking for them must change nothing.
    s.truncate(8);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3u);
    s.setLength(-1);
    s.setLength(1000);
    EXPECT_STREQ(s.c_str(), "abc");
    s.setLength(0);
    EXPECT_TRUE(s.empty());
}

// reserve sets the capacity to exactly the requested value when it is larger.
TEST(QrStr, ReserveGrowsOnly) {
    QR_STR s("abc");
    s.reserve(1000);
    EXPECT_EQ(s.size(), 1000u);
    EXPECT_STREQ(s.c_str(), "abc");
    s.reserve(10);
    EXPECT_EQ(s.size(), 1000u);
}

// Insert positions must lie below the current length, so position 5 in a 5-character string is
// refused, and a refused insert leaves the text unchanged. find returns the index of the match or
// -1.
TEST(QrStr, InsertAndFind) {
    QR_STR s("ace");
    EXPECT_TRUE(s.insert(1, "b"));
    EXPECT_TRUE(s.insert(3, "d"));
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_FALSE(s.insert(5, "x"));
    EXPECT_FALSE(s.insert(-1, "x"));
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.find("cd"), 2);
    EXPECT_EQ(s.find("q"), -1);
    EXPECT_EQ(s.find(nullptr), -1);
}

// + appends to its left operand and returns that same object, so a chain edits s in place.
TEST(QrStr, PlusAppendsToThis) {
    QR_STR s("a");
    QR_STR& r = s + "b";
    EXPECT_EQ(&r, &s);
    s + 'c' + QR_STR("d");
    EXPECT_STREQ(s.c_str(), "abcd");
}

// Spaces, tabs, CR and LF are removed from both ends, and the length is updated.
TEST(QrStr, Trim) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  a b \t\r\n", "a b"}, {"\n\n", ""}, {"", ""}, {"x", "x"}, {"\tx", "x"}};
    for (const auto& c : cases) {
        QR_STR s(c.in);
        s.trim();
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
        EXPECT_EQ(s.length(), std::string(c.out).size());
    }
}

// Returns a new QR_STR the caller deletes. count is the offset from start to the delimiter ending
// the token, so start+count resumes the scan: 0+4 = 4, then 4+4 = 8. A start past the end gives an
// empty token and count 0.
TEST(QrStr, Tokenize) {
    QR_STR s("  ab, cd,");
    int count = -1;
    QR_STR* t = s.tokenize(0, &count, " ,");
    EXPECT_STREQ(t->c_str(), "ab");
    EXPECT_EQ(count, 4);
    delete t;
    t = s.tokenize(4, &count, " ,");
    EXPECT_STREQ(t->c_str(), "cd");
    EXPECT_EQ(count, 4);
    delete t;
    t = s.tokenize(8, &count, " ,");
    EXPECT_STREQ(t->c_str(), "");
    EXPECT_EQ(count, 1);
    delete t;
    t = s.tokenize(50, &count, " ,");
    EXPECT_STREQ(t->c_str(), "");
    EXPECT_EQ(count, 0);
    delete t;
}

// Replaces only the first match and returns its position. It returns -1 for an empty "from", -2
// for an empty "to" and -3 when there is no match.
TEST(QrStr, Replace) {
    QR_STR s("one two two");
    EXPECT_EQ(s.replace("two", "2"), 4);
    EXPECT_STREQ(s.c_str(), "one 2 two");
    EXPECT_EQ(s.replace("", "x"), -1);
    EXPECT_EQ(s.replace("one", ""), -2);
    EXPECT_EQ(s.replace("zzz", "x"), -3);
}

// Every occurrence is replaced, also beyond the length of "from", and a
// replacement that contains "from" does not loop.
TEST(QrStr, ReplaceAllStrings) {
    struct Case {
        const char* in;
        const char* from;
        const char* to;
        int count;
        const char* out;
    } cases[] = {
        {"xxxxx", "x", "y", 5, "yyyyy"}, {"a.b.c.d", ".", "::", 3, "a::b::c::d"},
        {"aaa", "a", "aa", 3, "aaaaaa"}, {"abc", "z", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},
    };
    // Returns the number of replacements. Scanning resumes after the inserted text, so "aaa"
    // becomes "aaaaaa" with 3 replacements.
    for (const auto& c : cases) {
        QR_STR s(c.in);
        EXPECT_EQ(s.replaceAllStrings(c.from, c.to), c.count) << c.in;
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

// Replaces the old content. A null %s prints "null", while %x, %% and a trailing % print nothing,
// as the expected text shows. The result may exceed the old capacity, and 1000 characters plus
// brackets give 1002.
TEST(QrStr, Format) {
    QR_STR s("old text");
    s.format("%d|%ld|%lu|%s|%s|%f|%x|100%%|end%", -5, -70000L, 4000000000UL, "txt",
             static_cast<const char*>(nullptr), 1.5);
    EXPECT_STREQ(s.c_str(), "-5|-70000|4000000000|txt|null|1.500000||100|end");
    std::string big(1000, 'b');
    s.format("<%s>", big.c_str());
    EXPECT_EQ(s.length(), 1002u);
}
