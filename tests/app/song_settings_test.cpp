/*
 * Exercises the per-song settings files: SongSettings::format and parse, writeSongSettings and
 * readSongSettings on real files in a temporary folder, endBarAfterLoad and settingsBelongTo. A
 * written file holds a filename line and then one key=value line per key in a fixed order, while
 * parsing accepts looser text. A write is refused, with SETTINGS_OF_ANOTHER_SONG and an error
 * text, when the file there names a different song of the same base name. Failed reads and writes
 * return -1 or -2 and leave the settings passed in, or the old file, as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/SongSettings.h"
#include "tests/common/test_util.h"

namespace {

using namespace quorinapp;

// A song with a space and a non-ASCII letter in its name and a distinct value for every key,
// listed in key order, so that a swapped key shows in format().
SongSettings sample() {
    SongSettings s;
    s.fileName = "/s/Für Elise.mid";
    const char* values[KEY_COUNT] = {"vol0", "p1-4,f5-8", "90", "-2",        "57",  "1,10",
                                     "3",    "80/1",      "2",  "1:1-4:4/2", "r1-4"};
    for (int k = 0; k < KEY_COUNT; ++k) s.values[k] = values[k];
    return s;
}

TEST(SongSettings, WrittenInTheFixedOrder) {
    EXPECT_EQ(sample().format(),
              "filename=/s/Für Elise.mid\n"
              "controller=vol0\n"
              "dynamics=p1-4,f5-8\n"
              "speed=90\n"
              "transpose=-2\n"
              "endbar=57\n"
              "filter=1,10\n"
              "startbar=3\n"
              "volume=80/1\n"
              "countin=2\n"
              "loops=1:1-4:4/2\n"
              "ritardando=r1-4\n");
    // Settings never filled in still write every key, each with an empty value.
    SongSettings empty;
    EXPECT_EQ(empty.format().find("speed=\n") != std::string::npos, true);
}

TEST(SongSettings, RoundTripThroughAFile) {
    std::string dir = testutil::makeTempDir();
    std::string path = dir + "/Für Elise.int";
    SongSettings written = sample();
    // An empty value must come back present and empty, not be dropped.
    written.values[KEY_FILTER] = "";
    ASSERT_EQ(writeSongSettings(path, written), 0);
    SongSettings read;
    ASSERT_EQ(readSongSettings(path, &read), 0);
    EXPECT_EQ(read.fileName, written.fileName);
    for (int k = 0; k < KEY_COUNT; ++k) {
        EXPECT_TRUE(read.present[k]) << settingsKeyName(static_cast<SettingsKey>(k));
        EXPECT_EQ(read.values[k], written.values[k]);
    }
    testutil::removeTree(dir);
}

TEST(SongSettings, RestoredEndBarStaysWithinTheSong) {
    const struct {
        const char* restored;
        int bars;
        const char* shown;
    } cases[] = {
        {"12", 57, "12"}, {"12:3", 57, "12:3"}, {"57", 57, "57"}, {"1", 57, "1"},
        {"58", 57, "57"}, {"0", 57, "57"},      {"", 57, "57"},   {"9999", 57, "57"},
        {"x", 57, "57"},  {":3", 57, "57"},     {"12", 0, "0"},   {"99999999999", 57, "57"},
    };
    for (const auto& c : cases) {
        // The third argument is what is shown when the restored bar is unusable. A bar or bar:beat
        // from 1 to the song's bar count is kept; anything else falls back to it: 58, 0, an empty
        // or non-numeric text, a lone beat, or an eleven-digit number. With zero bars, "12" gives
        // "0".
        EXPECT_EQ(endBarAfterLoad(c.restored, c.bars, std::to_string(c.bars)), c.shown)
            << c.restored << " of " << c.bars;
    }
}

// One parse check: the text, the key looked at, whether that key must be present, and the value it
// must hold.
struct ParseCase {
    const char* text;
    SettingsKey key;
    bool present;
    const char* value;
};

class SongSettingsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SongSettingsParse, Lines) {
    const ParseCase& c = GetParam();
    SongSettings s = SongSettings::parse(c.text);
    EXPECT_EQ(s.present[c.key], c.present);
    EXPECT_EQ(s.values[c.key], c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongSettingsParse,
    ::testing::Values(
        // CR LF and LF alike, the last line without a line end too.
        ParseCase{"speed=90\r\nvolume=70\r\n", KEY_SPEED, true, "90"},
        ParseCase{"speed=90\r\nvolume=70", KEY_VOLUME, true, "70"},
        // Keys are compared exactly.
        ParseCase{"Speed=90\n", KEY_SPEED, false, ""},
        // A value ends at the next "="; what follows is a further key.
        ParseCase{"loops=1-4/2=x\n", KEY_LOOPS, true, "1-4/2"},
        ParseCase{"loops=1-4/2=speed=70\n", KEY_SPEED, true, "70"},
        // A key alone empties its field.
        ParseCase{"loops\n", KEY_LOOPS, true, ""}, ParseCase{"=speed=60\n", KEY_SPEED, true, "60"},
        // filename sets no field; unknown keys are ignored.
        ParseCase{"filename=/x.mid\ncolour=red\nspeed=85\n", KEY_SPEED, true, "85"},
        ParseCase{"", KEY_SPEED, false, ""},
        // Latin-1 text from older files.
        ParseCase{"controller=l\xe4ut\n", KEY_CONTROLLER, true, "l\xc3\xa4ut"}));

// The settings of a file belong to the song its "filename" line names, in
// whatever folder; a file that names no song belongs to the song of its name.
TEST(SongSettings, BelongToTheSongTheFileNames) {
    const struct {
        const char* text;
        const char* song;
        bool belongs;
    } cases[] = {
        {"filename=/s/foo.mid\nspeed=90\n", "/s/foo.mid", true},
        {"filename=/s/foo.mid\r\nspeed=90\r\n", "/other/place/foo.mid", true},
        {"filename=C:\\tunes\\foo.mid\n", "/s/foo.mid", true},
        {"filename=/s/foo.MID\n", "/s/foo.mid", true},
        {"filename=_quorin7_.dmp\n", "_quorin7_.dmp", true},
        {"speed=90\n", "/s/foo.abc", true},
        {"filename=\nspeed=90\n", "/s/foo.abc", true},
        {"", "/s/foo.abc", true},
        {"filename=/s/foo.mid\n", "/s/foo.abc", false},
        {"filename=/s/foo.abc\n", "/s/foo.mid", false},
        {"filename=/s/foo.mid\n", "/s/foo.xml", false},
        {"filename=/s/foo\n", "/s/foo.mid", false},
    };
    // Ownership goes by the file part of the path. The folder, its separators and the letter case
    // of the extension do not matter, but a different or missing extension does. A file with no
    // filename line, or an empty one, belongs to any song.
    for (const auto& c : cases) {
        EXPECT_EQ(settingsBelongTo(SongSettings::parse(c.text), c.song), c.belongs)
            << c.text << " for " << c.song;
    }
}

// A file that another song of the same base name wrote stays as it is; one
// of the same song, or one that names no song, is written over.
TEST(SongSettings, AWriteKeepsTheFileOfAnotherSong) {
    std::string dir = testutil::makeTempDir();
    const std::string path = dir + "/Für Elise.int";
    const struct {
        const char* before;
        const char* song;
        int rc;
    } cases[] = {
        {"filename=/s/Für Elise.abc\nspeed=70\n", "/s/Für Elise.mid", SETTINGS_OF_ANOTHER_SONG},
        {"filename=/s/Für Elise.mid\nspeed=70\n", "/s/Für Elise.abc", SETTINGS_OF_ANOTHER_SONG},
        {"filename=/old/Für Elise.mid\nspeed=70\n", "/s/Für Elise.mid", 0},
        {"speed=70\n", "/s/Für Elise.abc", 0},
        {"", "/s/Für Elise.abc", 0},
    };
    for (const auto& c : cases) {
        // The same path is overwritten before each case, so each case starts from its own earlier
        // content.
        testutil::writeFile(path, c.before);
        SongSettings written = sample();
        written.fileName = c.song;
        std::string error;
        EXPECT_EQ(writeSongSettings(path, written, &error), c.rc) << c.before << c.song;
        // A refused write leaves the file exactly as it was; an accepted one leaves exactly
        // format() of the new settings.
        EXPECT_EQ(testutil::readFile(path), c.rc == 0 ? written.format() : c.before);
        if (c.rc != 0) {
            EXPECT_FALSE(error.empty());
        }
    }
    testutil::removeTree(dir);
}

TEST(SongSettings, MissingAndUnreadableFiles) {
    std::string dir = testutil::makeTempDir();
    SongSettings s = sample();
    std::string error;
    // A missing file gives -1, and a folder or a file without read permission gives -2. No failed
    // read changes the settings passed in, so speed stays 90 from sample().
    EXPECT_EQ(readSongSettings(dir + "/none.int", &s, &error), -1);
    EXPECT_EQ(readSongSettings(dir, &s, &error), -2);
    EXPECT_EQ(s.values[KEY_SPEED], "90");
    // Root reads a file whatever its mode, so the permission case runs only for other users.
    if (getuid() != 0) {
        std::string locked = dir + "/locked.int";
        testutil::writeFile(locked, "speed=1\n");
        chmod(locked.c_str(), 0);
        EXPECT_EQ(readSongSettings(locked, &s, &error), -2);
        EXPECT_EQ(s.values[KEY_SPEED], "90");
    }
    testutil::removeTree(dir);
}

TEST(SongSettings, FailedWriteKeepsTheOldFile) {
    std::string dir = testutil::makeTempDir();
    std::string path = dir + "/waltz.int";
    testutil::writeFile(path, "speed=77\n");
    std::string error;
    EXPECT_EQ(writeSongSettings(dir + "/no such dir/waltz.int", sample(), &error), -1);
    EXPECT_FALSE(error.empty());
    if (getuid() != 0) {
        // Only the folder is made read-only and the file inside stays writable, yet the write
        // fails and the old content stays. The mode is given back before the check so that
        // removeTree can delete the folder.
        chmod(dir.c_str(), 0500);
        EXPECT_EQ(writeSongSettings(path, sample(), &error), -1);
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(testutil::readFile(path), "speed=77\n");
    }
    testutil::removeTree(dir);
}

// A settings file lives under a name of the program's own: a link at that
// name is replaced by the file, and what it leads to stays as it was.
TEST(SongSettings, AWriteNeverGoesThroughALink) {
    std::string dir = testutil::makeTempDir();
    const std::string outside = dir + "/outside.txt";
    testutil::writeFile(outside, "precious");
    const std::string path = dir + "/waltz.int";
    ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
    EXPECT_EQ(writeSongSettings(path, sample()), 0);
    struct stat st;
    // lstat looks at the name itself rather than what a link leads to, so a regular file here
    // shows the link was replaced.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testutil::readFile(outside), "precious");
    SongSettings read;
    EXPECT_EQ(readSongSettings(path, &read), 0);
    // A later read goes to the new file, not to outside.txt.
    EXPECT_EQ(read.values[KEY_SPEED], sample().values[KEY_SPEED]);
    testutil::removeTree(dir);
}

}  // namespace
