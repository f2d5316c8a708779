/*
 * Checks the helpers that build server commands, file names and file-dialog filters, and the
 * filesystem existence checks, each against a table of inputs and expected outputs. Each row's
 * input is streamed into the failure message, so a failing row names itself. The existence test
 * makes its own temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/FileCommands.h"
#include "tests/common/test_util.h"

namespace {

using namespace quorinapp;

// A path is expected to travel unless it holds '=', a newline or a carriage return; spaces,
// accented and non-Latin letters pass, and so does the empty path.
TEST(FileCommands, PathsThatCanTravel) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"/music/waltz.mid", true},
        {"/music/my songs/Für Elise.mid", true},
        {"/music/日本/song.mid", true},
        {"/music/a=b.mid", false},
        {"/music/a\nb.mid", false},
        {"/music/a\rb.mid", false},
        {"=", false},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(canTravel(c.path), c.ok) << c.path;
}

// The second case joins a 2000-character path with 4294967295, the largest 32-bit unsigned value,
// so a fixed-size buffer or a signed conversion would change the text.
TEST(FileCommands, MixCommandKeepsLongPathsWhole) {
    EXPECT_EQ(mixCommand("/p/b.mid", 3, 2), "MIX=/p/b.mid=3=2");
    std::string longPath = "/" + std::string(2000, 'x') + ".mid";
    EXPECT_EQ(mixCommand(longPath, 4294967295u, 1), "MIX=" + longPath + "=4294967295=1");
}

// Only the last extension is replaced: "my.song.mid" gives "my.song.dmp". Settings paths join dir
// and name with one '/', use "." for an empty dir and turn backslashes into '/': ".\\midi" with
// "C:\\tunes\\waltz.mid" gives "./midi/waltz.int".
TEST(FileCommands, DumpAndSettingsNamesDropOnlyTheLastExtension) {
    struct Case {
        const char* dir;
        const char* song;
        const char* dump;
        const char* settings;
    } cases[] = {
        {"/tmp/m", "/s/waltz.mid", "waltz.dmp", "/tmp/m/waltz.int"},
        {"/tmp/m/", "/s/my.song.mid", "my.song.dmp", "/tmp/m/my.song.int"},
        {"", "/s/my.other.mid", "my.other.dmp", "./my.other.int"},
        {".\\midi", "C:\\tunes\\waltz.mid", "waltz.dmp", "./midi/waltz.int"},
        {"/m", "metronome.internal", "metronome.dmp", "/m/metronome.int"},
        {"/m", "_quorin7_.dmp", "_quorin7_.dmp", "/m/_quorin7_.int"},
        {"/m", "/s/Für Elise.mid", "Für Elise.dmp", "/m/Für Elise.int"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dumpName(c.song), c.dump) << c.song;
        EXPECT_EQ(settingsFileName(c.dir, c.song), c.settings) << c.song;
    }
}

// The description is put before the pattern unchanged, and the uppercase twin of the extension is
// appended. A filter that already lists both cases comes back as given.
TEST(FileCommands, FilterMatchesBothLetterCases) {
    EXPECT_EQ(fileDialogFilter("MIDI files", " (*.mid)|*.mid"), "MIDI files (*.mid)|*.mid;*.MID");
    EXPECT_EQ(fileDialogFilter("", " (*.ly)|*.ly"), " (*.ly)|*.ly;*.LY");
    EXPECT_EQ(fileDialogFilter("A", "|*.abc;*.ABC|B|*"), "A|*.abc;*.ABC|B|*");
}

// fileExists holds only for a regular file and directoryExists only for a directory, while
// pathExists accepts either. None of them holds for a missing path.
TEST(FileCommands, ExistenceOfFilesAndDirectories) {
    std::string dir = testutil::makeTempDir();
    std::string file = dir + "/a song.mid";
    testutil::writeFile(file, "x");
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(fileExists(dir));
    EXPECT_FALSE(fileExists(dir + "/missing.mid"));
    EXPECT_FALSE(fileExists(""));
    EXPECT_TRUE(directoryExists(dir));
    EXPECT_FALSE(directoryExists(file));
    EXPECT_TRUE(pathExists(file));
    EXPECT_TRUE(pathExists(dir));
    EXPECT_FALSE(pathExists(dir + "/missing.mid"));
    testutil::removeTree(dir);
}

// An extension from the wildcard is kept whatever its case ("waltz.MIDI"), and any other name gets
// the first pattern's extension: "my.song", "v1.0/waltz" and even ".mid" get ".mid". A trailing
// slash, an empty path, an empty wildcard or "*" leave the path unchanged.
TEST(FileCommands, SaveDialogsAddTheirExtension) {
    const char* midi = " (*.mid, *.midi)|*.mid;*.midi";
    struct Case {
        const char* path;
        const char* wildcard;
        const char* written;
    } cases[] = {
        {"/songs/waltz", midi, "/songs/waltz.mid"},
        {"/songs/waltz.mid", midi, "/songs/waltz.mid"},
        {"/songs/waltz.MIDI", midi, "/songs/waltz.MIDI"},
        {"/songs/my.song", midi, "/songs/my.song.mid"},
        {"/songs/v1.0/waltz", midi, "/songs/v1.0/waltz.mid"},
        {"/songs/.mid", midi, "/songs/.mid.mid"},
        {"/songs/take", " (*.dmp)|*.dmp", "/songs/take.dmp"},
        {"/songs/score", " (*.ly)|*.ly", "/songs/score.ly"},
        {"/songs/score.ly", " (*.ly)|*.ly", "/songs/score.ly"},
        {"/songs/score", " (*.xml)|*.xml", "/songs/score.xml"},
        {"/songs/Für Elise", " (*.xml)|*.xml", "/songs/Für Elise.xml"},
        {"/songs/", midi, "/songs/"},
        {"", midi, ""},
        {"/songs/waltz", "", "/songs/waltz"},
        {"/songs/waltz", " (*)|*", "/songs/waltz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withDialogExtension(c.path, c.wildcard), c.written) << c.path << c.wildcard;
    }
}

}  // namespace
