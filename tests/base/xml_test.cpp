/*
 * Tests XmlParser's tokenizer and its attribute, tag and lookup helpers. tokenize fills two
 * parallel lists, one of token texts and one of numeric types held as text; tokensOf walks both in
 * step into (type, text) pairs that each case compares with its expectation, and show prints the
 * pairs when a case fails. Every expected run starts with a type 64 entry and ends with a type 128
 * entry, and a second tokenize call appends a new run. File input must give the same tokens as the
 * same text in memory, -1 for a missing file and -2 for one holding NUL bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/XmlParser.h"
#include "tests/common/test_util.h"

namespace {

using Tok = std::pair<int, std::string>;

// The token list and the type list, side by side; they must have equal length.
std::vector<Tok> tokensOf(XmlParser& p) {
    std::vector<Tok> out;
    DL_ELEMENT* t = p.getTokenList()->get_start();
    DL_ELEMENT* y = p.getTypeList()->get_start();
    for (; t && y; t = t->get_next(), y = y->get_next()) {
        // atoi turns the type's text into the int; a type text that is not a number would read as
        // 0.
        out.emplace_back(std::atoi(y->getContent()), t->getContent());
    }
    // The loop stops when either list ends, so the pointer of a longer list stays non-null here
    // and fails the check.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(y, nullptr);
    return out;
}

// For {{1, "<a>"}} this gives "1[<a>] ", the form printed after a failed comparison.
std::string show(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) s += std::to_string(t.first) + "[" + t.second + "] ";
    return s;
}

struct TokCase {
    const char* name;
    std::string input;
    std::vector<Tok> expected;
};

TEST(XmlParser, Tokenize) {
    const TokCase cases[] = {
        {"tag, text, end tag",
         "<a b=\"1\">xy</a>",
         {{64, ""}, {0, ""}, {1, "<a b=\"1\">"}, {0, "xy"}, {2, "</a>"}, {128, ""}}},
        {"processing instruction then empty element",
         "<?xml version=\"1.0\"?><a/>",
         {{64, ""}, {0, ""}, {16, "<?xml version=\"1.0\"?>"}, {0, ""}, {2, "<a/>"}, {128, ""}}},
        {"comment holding >",
         "<!-- a > b -->",
         {{64, ""}, {0, ""}, {32, "<!-- a > b -->"}, {128, ""}}},
        {"doctype with an inner declaration",
         "<!DOCTYPE x [<!ELEMENT y ANY>]>",
         {{64, ""}, {0, ""}, {8, "<!DOCTYPE x [<!ELEMENT y ANY>]>"}, {128, ""}}},
        {"CDATA stays one declaration",
         "<![CDATA[ a < b ]]>",
         {{64, ""}, {0, ""}, {8, "<![CDATA[ a < b ]]>"}, {128, ""}}},
        {"whitespace collapsed in text",
         "<w>\n   ab  cd \n</w>",
         {{64, ""}, {0, ""}, {1, "<w>"}, {0, "ab cd "}, {2, "</w>"}, {128, ""}}},
        {"whitespace collapsed in tags",
         "<a \t b=\"1\"\r\n >",
         {{64, ""}, {0, ""}, {1, "<a b=\"1\" >"}, {128, ""}}},
        {"whitespace kept in comments and declarations",
         "<!--a\n\n b--><!DOCTYPE  x>",
         {{64, ""}, {0, ""}, {32, "<!--a\n\n b-->"}, {0, ""}, {8, "<!DOCTYPE  x>"}, {128, ""}}},
        {"text with a slash",
         "<n>1/2</n>",
         {{64, ""}, {0, ""}, {1, "<n>"}, {2, "1/2"}, {2, "</n>"}, {128, ""}}},
        {"quote in text does not swallow later tags",
         "<w>5\" x</w><n/>",
         {{64, ""},
          {0, ""},
          {1, "<w>"},
          {0, "5\" x"},
          {2, "</w>"},
          {0, ""},
          {2, "<n/>"},
          {128, ""}}},
        {"quote in text before a slash",
         "<w>a\"/b</w>",
         {{64, ""}, {0, ""}, {1, "<w>"}, {2, "a\"/b"}, {2, "</w>"}, {128, ""}}},
        {"> and / inside a quoted attribute",
         "<a t=\"x>y\" h=\"p/q\">z</a>",
         {{64, ""}, {0, ""}, {1, "<a t=\"x>y\" h=\"p/q\">"}, {0, "z"}, {2, "</a>"}, {128, ""}}},
        {"odd quote in a tag holds the rest",
         "<a b=\"x>y</a>",
         {{64, ""}, {0, ""}, {1, "<a b=\"x>y</a>"}, {128, ""}}},
        {"input ends inside a tag", "<a b", {{64, ""}, {0, ""}, {1, "<a b"}, {128, ""}}},
        {"unfinished comment", "<!-- abc", {{64, ""}, {0, ""}, {32, "<!-- abc"}, {128, ""}}},
        {"unfinished processing instruction",
         "<?xml a",
         {{64, ""}, {0, ""}, {16, "<?xml a"}, {128, ""}}},
        {"text before the first tag",
         "  hello <a>",
         {{64, ""}, {0, "hello "}, {1, "<a>"}, {128, ""}}},
        {"trailing text", "<a>tail", {{64, ""}, {0, ""}, {1, "<a>"}, {0, "tail"}, {128, ""}}},
        {"bytes above 127 are plain",
         "<t>\xc3\xa9</t>",
         {{64, ""}, {0, ""}, {1, "<t>"}, {0, "\xc3\xa9"}, {2, "</t>"}, {128, ""}}},
        {"empty input", "", {{64, ""}, {128, ""}}},
    };
    // A fresh parser per case, since a second tokenize on the same parser appends to its lists
    // instead of clearing them.
    for (const TokCase& c : cases) {
        XmlParser p;
        int n = p.tokenize(QR_STR(c.input.c_str()));
        auto got = tokensOf(p);
        EXPECT_EQ(got, c.expected) << c.name << ": " << show(got);
        // The returned count is the number of list entries, marker entries included: the empty
        // input gives 2.
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
        // After tokenize the parser's tokenType is expected to equal the type of the closing
        // marker.
        EXPECT_EQ(p.tokenType, 128) << c.name;
    }
}

// "<a/>" alone gives 4 entries (64, an empty 0, 2 "<a/>", 128), and the second call returns the
// running total 8, its own run taking indexes 4 to 7.
TEST(XmlParser, SecondTokenizeAppendsWithItsOwnMarkers) {
    XmlParser p;
    EXPECT_EQ(p.tokenize("<a/>"), 4);
    EXPECT_EQ(p.tokenize("<b/>"), 8);
    auto got = tokensOf(p);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[3], Tok(128, ""));
    EXPECT_EQ(got[4], Tok(64, ""));
    EXPECT_EQ(got[6], Tok(2, "<b/>"));
}

TEST(XmlParser, InputMayBeTheTokenBuffer) {
    XmlParser p;
    *p.ptoken = "<a>x</a>";
    // tokenize is given the parser's own token buffer as input and must still yield 64, 0 "", 1
    // "<a>", 0 "x", 2 "</a>", 128, so index 3 is the text.
    EXPECT_EQ(p.tokenize(*p.ptoken), 6);
    EXPECT_EQ(tokensOf(p)[3], Tok(0, "x"));
}

TEST(XmlParser, AttributesOfAStartTag) {
    XmlParser p;
    const QR_STR tag("<note a=\"10\" b=\"-5\">");
    // Attribute indexes start at 0: "a" is 0 and "b" is 1, so index 2 is past the end and gives an
    // empty word.
    EXPECT_EQ(p.getNoAttributes(tag), 2);
    QR_STR second = p.getAttribute(tag, 1);
    EXPECT_STREQ(second.c_str(), "b=\"-5\"");
    // getAttributeValue strips the quotes and keeps the sign.
    EXPECT_STREQ(p.getAttributeValue(second).c_str(), "-5");
    EXPECT_STREQ(p.getAttribute(tag, 0).c_str(), "a=\"10\"");
    EXPECT_STREQ(p.getAttribute(tag, 2).c_str(), "");
    EXPECT_STREQ(p.getAttribute(tag, QR_STR("a")).c_str(), "a=\"10\"");
    EXPECT_STREQ(p.getAttribute(tag, "b").c_str(), "b=\"-5\"");
    EXPECT_STREQ(p.getAttribute(tag, "c").c_str(), "");
    // An empty name matches no attribute.
    EXPECT_STREQ(p.getAttribute(tag, "").c_str(), "");
    EXPECT_STREQ(p.getAttributeName(tag, 1).c_str(), "b");
    EXPECT_STREQ(p.getPureTag(tag).c_str(), "note");
}

TEST(XmlParser, AttributeWordEdgeCases) {
    struct Case {
        const char* tag;
        int no;
        const char* word;
        const char* value;
        const char* plain;
    };
    const Case cases[] = {
        {"<x a=\"1\"/>", 0, "a=\"1\"/", "1/", "1"},   // empty element: "/" stays on the word
        {"<x a=\"p q\">", 0, "a=\"p", "p", "p"},      // cut at the blank
        {"<x a=\"1/\">", 0, "a=\"1/\"", "1/", "1/"},  // a slash inside the value is kept
        {"<x a=1>", 0, "a=1", "1", "1"},
        {"<bar-style location=\"right\">", 0, "location=\"right\"", "right", "right"},
    };
    XmlParser p;
    for (const Case& c : cases) {
        // The word ends at the first blank, so a quoted value holding a space comes back cut.
        QR_STR word = p.getAttribute(QR_STR(c.tag), c.no);
        EXPECT_STREQ(word.c_str(), c.word) << c.tag;
        EXPECT_STREQ(p.getAttributeValue(word).c_str(), c.value) << c.tag;
        // The value keeps a "/" that follows the closing quote while the plain value drops it; a
        // "/" inside the quotes is kept by both.
        EXPECT_STREQ(p.getPlainAttributeValue(word).c_str(), c.plain) << c.tag;
    }
    // Quotes hide "=" from the count but not from the word search.
    const QR_STR tag("<a t=\"x=y\" u=\"1\">");
    EXPECT_EQ(p.getNoAttributes(tag), 2);
    // Index 1 yields t's word, not u's, so on such a tag the count and the index disagree.
    EXPECT_STREQ(p.getAttribute(tag, 1).c_str(), "t=\"x=y\"");
    // A word without "=" has an empty value.
    EXPECT_STREQ(p.getAttributeValue(QR_STR("noequals")).c_str(), "");
    // Every double quote goes, not only an outer pair: "a"b" becomes ab.
    EXPECT_STREQ(p.noQuotes(QR_STR("\"a\"b\"")).c_str(), "ab");
}

TEST(XmlParser, PureTag) {
    XmlParser p;
    const std::pair<const char*, const char*> cases[] = {
        {"</note>", "note"}, {"<note/>", "note"},  {"<rest/>", "rest"},
        {"<note>", "note"},  {"<a b=\"1\">", "a"}, {"<?xml?>", "?xml?"},
    };
    // The bracket, a leading or trailing "/" and everything from the first blank on are dropped;
    // "?" is kept, as "<?xml?>" shows.
    for (const auto& c : cases) {
        QR_STR rough(c.first);
        EXPECT_STREQ(p.getPureTag(rough).c_str(), c.second) << c.first;
    }
}

TEST(XmlParser, TokenAndTextLookup) {
    XmlParser p;
    p.tokenize("<score><title>Air</title></score>");
    // getToken takes the start of a token's text and returns the whole token; getText returns the
    // text token after the matching tag.
    EXPECT_STREQ(p.getToken("<tit").c_str(), "<title>");
    EXPECT_STREQ(p.getText("<title").c_str(), "Air");
    EXPECT_STREQ(p.getToken("<none").c_str(), "");
    EXPECT_STREQ(p.getText("<none").c_str(), "");
}

TEST(XmlParser, LoggingPrintsTheAttributeLookup) {
    XmlParser p;
    // setLogging returns 1 for level 1 here.
    EXPECT_EQ(p.setLogging(1), 1);
    testing::internal::CaptureStdout();
    // With logging on, getAttribute prints its arguments and then its result, two lines on
    // standard output.
    p.getAttribute(QR_STR("<a b=\"1\">"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "XmlParser::getAttribute(): tag=<a b=\"1\"> attrNo=0\n"
              "XmlParser::getAttribute() returns: b=\"1\"\n");
}

TEST(XmlParser, TokenizeFile) {
    std::string dir = testutil::makeTempDir("quorin-xml");
    ASSERT_FALSE(dir.empty());

    XmlParser missing;
    // A missing file returns -1 and leaves both lists empty.
    EXPECT_EQ(missing.tokenizeFile(QR_STR((dir + "/none.xml").c_str())), -1);
    EXPECT_EQ(missing.getTokenList()->size(), 0);
    EXPECT_EQ(missing.getTypeList()->size(), 0);

    // A line far longer than any read piece, CR LF line ends.
    std::string longValue(5000, 'v');
    std::string text = "<?xml version=\"1.0\"?>\r\n<score title=\"" + longValue +
                       "\">\r\n  <part id=\"P1\"/>\r\n</score>\r\n";
    testutil::writeFile(dir + "/song.xml", text);
    XmlParser fromFile, fromText;
    int n = fromFile.tokenizeFile(QR_STR((dir + "/song.xml").c_str()));
    // Reading in pieces must split no token and must tokenize CR LF as the in-memory text does.
    EXPECT_EQ(n, fromText.tokenize(QR_STR(text.c_str())));
    EXPECT_EQ(tokensOf(fromFile), tokensOf(fromText));
    // Index 4 is the whole start tag, its 5000-character value in one token.
    EXPECT_EQ(tokensOf(fromFile)[4].second, "<score title=\"" + longValue + "\">");

    // UTF-16 (NUL bytes) is refused instead of read in pieces.
    testutil::writeFile(dir + "/utf16.xml", std::string("\xff\xfe<\0a\0/\0>\0", 10));
    XmlParser wide;
    // Such a file returns -2 and adds no tokens.
    EXPECT_EQ(wide.tokenizeFile(QR_STR((dir + "/utf16.xml").c_str())), -2);
    EXPECT_EQ(wide.getTokenList()->size(), 0);

    testutil::removeTree(dir);
}

}  // namespace
