/*
 * Tests QR_LANG, which reads the message texts of one language section from an ini file and
 * returns them by number through getMessage. Section names match regardless of case. Keys are
 * looked up written with at least four digits, and any missing text, section or file gives an
 * empty string. The fixture writes a fresh file in a temporary directory for each test and removes
 * it afterwards.
 */
#include "base/qr_lang.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/test_util.h"

namespace {

class QrLangTest : public ::testing::Test {
protected:
    std::string dir;
    std::string fn;

    void SetUp() override {
        dir = testutil::makeTempDir("quorin-lang");
        fn = dir + "/language.ini";
        // Entry 0007 keeps its inner spaces and a literal backslash-n. A section named with a
        // 15-character code is included for the truncation test.
        testutil::writeFile(fn,
                            "[EN]\n0113=Playing\n0000=Zero\n10000=Ten thousand\n0005=Five\n"
                            "0007=  spaced \\n text \n"
                            "[abcdefghijklmno]\n0001=Long code\n"
                            "[de]\n0113=Spielt\n0114=Lautst\xC3\xA4rke\n");
    }
    void TearDown() override { testutil::removeTree(dir); }
};

TEST_F(QrLangTest, LooksUpMessagesInTheLanguageSection) {
    // "en" finds [EN]. Only the leading spaces of 0007 are kept.
    QR_LANG en("en", fn.c_str());
    EXPECT_STREQ("Playing", en.getMessage(113));
    EXPECT_STREQ("", en.getMessage(114));
    EXPECT_STREQ("  spaced \\n text ", en.getMessage(7));
    EXPECT_EQ(nullptr, en.pTrace);

    QR_LANG fr("fr", fn.c_str());
    EXPECT_STREQ("", fr.getMessage(113));
}

// Numbers are zero-padded to four digits: 5 looks up "0005", while 10000 uses all five digits.
TEST_F(QrLangTest, NumbersAreWrittenWithAtLeastFourDigits) {
    QR_LANG en("en", fn.c_str());
    struct {
        int msgNo;
        const char* text;
    } const cases[] = {{0, "Zero"}, {5, "Five"}, {10000, "Ten thousand"}, {1, ""}};
    for (const auto& c : cases) EXPECT_STREQ(c.text, en.getMessage(c.msgNo)) << c.msgNo;
}

// The code is cut to 15 characters and then matches the 15-character section. A null code gives an
// empty language and no texts.
TEST_F(QrLangTest, LanguageCodeIsCutToFifteenCharacters) {
    QR_LANG lang("abcdefghijklmnopqrst", fn.c_str());
    EXPECT_STREQ("abcdefghijklmno", lang.language);
    EXPECT_STREQ("Long code", lang.getMessage(1));

    QR_LANG none(nullptr, fn.c_str());
    EXPECT_STREQ("", none.language);
    EXPECT_STREQ("", none.getMessage(113));
}

TEST_F(QrLangTest, MissingFileGivesEmptyTexts) {
    QR_LANG lang("en", (dir + "/absent.ini").c_str());
    EXPECT_STREQ("", lang.getMessage(113));
    EXPECT_STREQ("", lang.getMessage(0));
}

// The one-argument constructor reads QR_LANG::lngFileName from the working directory. getcwd with
// a null buffer allocates, hence free.
TEST_F(QrLangTest, ReadsLanguageIniFromTheWorkingDirectory) {
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, old);
    ASSERT_EQ(0, chdir(dir.c_str()));
    {
        QR_LANG en("en");
        EXPECT_STREQ("Playing", en.getMessage(113));
    }
    std::remove("language.ini");
    {
        QR_LANG en("en");
        EXPECT_STREQ("", en.getMessage(113));
    }
    EXPECT_EQ(0, chdir(old));
    free(old);
    EXPECT_STREQ("language.ini", QR_LANG::lngFileName);
}

// The "C" locale keeps the result independent of the environment. Bytes that are not valid UTF-8
// come back re-encoded as UTF-8, while text already in UTF-8 is unchanged.
TEST_F(QrLangTest, LongAndNonAsciiTextsArriveWhole) {
    std::setlocale(LC_ALL, "C");
    std::string text(600, 't');
    testutil::writeFile(fn, "[en]\n0001=" + text + "\n");
    QR_LANG en("en", fn.c_str());
    EXPECT_EQ(text, std::string(en.getMessage(1)));

    testutil::writeFile(dir + "/other.ini",
                        "[de]\n0114=Lautst\xC3\xA4rke\n0115=Gr\xF6\xDF"
                        "e\n");
    QR_LANG de("DE", (dir + "/other.ini").c_str());
    EXPECT_STREQ("Lautst\xC3\xA4rke", de.getMessage(114));
    EXPECT_STREQ(
        "Gr\xC3\xB6\xC3\x9F"
        "e",
        de.getMessage(115));
}

}  // namespace
