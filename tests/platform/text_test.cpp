/*
 * Tests the text and file helpers of platform. decodeText keeps a text that is wholly valid UTF-8
 * and otherwise reads every byte as Latin-1, so its result is always UTF-8. The path helpers
 * convert Windows-style relative names and compare extensions without regard to case. AtomicFile
 * writes to a temporary file next to the target and moves it into place only on commit, so a
 * failed or abandoned write keeps the old file. writeFileAtomic wraps open, write and commit. Each
 * fixture test gets its own temporary folder and counts the entries in it to prove that no
 * temporary file is left behind.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/common/test_util.h"

namespace fs = std::filesystem;

namespace {

// One decodeText case: a label for failure messages, the input bytes and the expected UTF-8.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

TEST(DecodeText, Utf8PassesAndEverythingElseIsLatin1) {
    // Overlong forms, surrogates, truncated sequences, values above U+10FFFF and lone continuation
    // bytes all fall back to Latin-1, where each byte of 0x80 or above becomes two bytes.
    const DecodeCase cases[] = {
        {"ascii", "Hello, world\r\n", "Hello, world\r\n"},
        {"empty", "", ""},
        {"utf8 two bytes", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"utf8 four bytes", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"latin1 e acute", "Caf\xE9", "Caf\xC3\xA9"},
        {"latin1 at end of buffer", "Stra\xDF", "Stra\xC3\x9F"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"truncated sequence", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"lone continuation", "\x80", "\xC2\x80"},
        {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::decodeText(c.bytes), c.expected) << c.name;
        // Whatever the input, the result must itself be valid UTF-8.
        EXPECT_TRUE(platform::isValidUtf8(platform::decodeText(c.bytes))) << c.name;
    }
}

TEST(DecodeText, WholeTextFallsBackWhenAnyByteIsInvalid) {
    // One Latin-1 byte makes the whole text Latin-1, also its valid-looking pairs.
    EXPECT_EQ(platform::decodeText("\xC3\xA9 \xE9"), "\xC3\x83\xC2\xA9 \xC3\xA9");
}

TEST(LocalPath, WindowsRelativeNamesBecomeUnixNames) {
    // Backslashes become slashes only in names starting with .\; elsewhere they stay, since a
    // backslash is a legal character in a Unix file name.
    const std::pair<std::string, std::string> cases[] = {
        {".\\_quorin1_.dmp", "./_quorin1_.dmp"},
        {".\\sub\\dir\\x.int", "./sub/dir/x.int"},
        {"_quorin2_.dmp", "_quorin2_.dmp"},
        {"./already.dmp", "./already.dmp"},
        {"odd\\name.mid", "odd\\name.mid"},  // a legal file name here
        {".", "."},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::toLocalPath(in), out) << in;
}

TEST(FileExtension, LastComponentOnly) {
    // The extension runs from the last dot of the last path component onward, with case kept; a
    // dot in a folder name doesn't count, and a trailing dot yields ".".
    const std::pair<std::string, std::string> cases[] = {
        {"song.mid", ".mid"},    {"/home/u/SONG.MIDI", ".MIDI"},
        {"my.song.mid", ".mid"}, {"dir.with.dots/file", ""},
        {"noext", ""},           {"", ""},
        {"trailing.", "."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::fileExtension(in), out) << in;
}

TEST(FileExtension, ComparedWithoutCase) {
    EXPECT_TRUE(platform::hasExtensionNoCase("a/B.MiD", ".mid"));
    EXPECT_TRUE(platform::hasExtensionNoCase("x.midi", ".MIDI"));
    // Only the final extension counts, and it must lie after the last slash.
    EXPECT_FALSE(platform::hasExtensionNoCase("x.mid.dmp", ".mid"));
    EXPECT_FALSE(platform::hasExtensionNoCase("mid.dir/x", ".dir/x"));
    // Only ASCII letters change case; the bytes of the multibyte character pass through untouched.
    EXPECT_EQ(platform::toUpperAscii("ab\xC3\xA9z"), "AB\xC3\xA9Z");
    EXPECT_EQ(platform::toLowerAscii("AbC"), "abc");
    EXPECT_FALSE(platform::equalsNoCase("abc", "abcd"));
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testutil::makeTempDir("quorin-atomic"); }
    void TearDown() override { testutil::removeTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Counts the folder's entries, so a leftover temporary file raises the count.
    size_t entries() const {
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    std::string dir;
};

TEST_F(AtomicFileTest, CreatesNewFileWithUsualPermissions) {
    // One MiB of content with a NUL inside checks that the write is exact and binary, not cut at a
    // zero byte.
    std::string big(1 << 20, 'x');
    big[12345] = '\0';
    std::string err;
    ASSERT_TRUE(platform::writeFileAtomic(path("new file \xC3\xA9.ini"), big, &err)) << err;
    EXPECT_EQ(testutil::readFile(path("new file \xC3\xA9.ini")), big);
    struct stat st;
    ASSERT_EQ(stat(path("new file \xC3\xA9.ini").c_str(), &st), 0);
    // umask can be read only by setting it, so it is set and restored at once; a new file gets
    // 0666 minus the mask, for example 0644 under 022.
    mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(entries(), 1u) << "temporary file left behind";
}

TEST_F(AtomicFileTest, ReplacesContentAndKeepsMode) {
    testutil::writeFile(path("quorin.ini"), "old content that is longer");
    ASSERT_EQ(chmod(path("quorin.ini").c_str(), 0640), 0);
    ASSERT_TRUE(platform::writeFileAtomic(path("quorin.ini"), "new"));
    EXPECT_EQ(testutil::readFile(path("quorin.ini")), "new");
    struct stat st;
    ASSERT_EQ(stat(path("quorin.ini").c_str(), &st), 0);
    // A replaced file keeps its existing 0640 mode instead of the umask default.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, UncommittedWriteLeavesOldFileAndNoTemporary) {
    testutil::writeFile(path("song.dmp"), "precious");
    {
        // Destroyed without a commit, the AtomicFile removes its temporary file and leaves the
        // original as it was.
        platform::AtomicFile file(path("song.dmp"));
        ASSERT_TRUE(file.open()) << file.error;
        EXPECT_TRUE(file.write("half of the new"));
        EXPECT_TRUE(testutil::fileExists(file.tempPath()));
    }
    EXPECT_EQ(testutil::readFile(path("song.dmp")), "precious");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, WriteThroughOwnStreamOnTempPath) {
    platform::AtomicFile file(path("out.ly"));
    ASSERT_TRUE(file.open());
    // Writing straight to tempPath is allowed; commit moves whatever is there into place.
    testutil::writeFile(file.tempPath(), "written by a stream\r\n");
    ASSERT_TRUE(file.commit()) << file.error;
    EXPECT_EQ(testutil::readFile(path("out.ly")), "written by a stream\r\n");
}

TEST_F(AtomicFileTest, FollowsSymbolicLink) {
    testutil::writeFile(path("real.ini"), "old");
    ASSERT_EQ(symlink("real.ini", path("link.ini").c_str()), 0);
    ASSERT_TRUE(platform::writeFileAtomic(path("link.ini"), "new"));
    // By default the link stays a link, and the file it points to gets the new content.
    EXPECT_TRUE(fs::is_symlink(path("link.ini")));
    EXPECT_EQ(testutil::readFile(path("real.ini")), "new");
}

// Files under names of the program's own: a link at the name gives way to the
// new file, whatever it leads to; what it leads to is never written.
TEST_F(AtomicFileTest, ReplacingLinksNeverWritesThroughThem) {
    fs::create_directory(path("outside"));
    testutil::writeFile(path("outside/victim.txt"), "precious");
    const struct {
        const char* name;
        std::string target;
    } cases[] = {{"file.dmp", path("outside/victim.txt")},
                 {"relative.ini", "outside/victim.txt"},
                 {"dangling.dmp", path("outside/missing.txt")},
                 {"folder.int", path("outside")},
                 {"loop.dmp", "loop.dmp"}};
    // With Links::Replace, each link (absolute, relative, dangling, to a folder, or to itself)
    // becomes a regular file, and nothing outside is written or created.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(symlink(c.target.c_str(), path(c.name).c_str()), 0);
        std::string err;
        ASSERT_TRUE(platform::writeFileAtomic(path(c.name), "new", &err,
                                              platform::AtomicFile::Links::Replace))
            << err;
        EXPECT_FALSE(fs::is_symlink(path(c.name)));
        EXPECT_EQ(testutil::readFile(path(c.name)), "new");
    }
    EXPECT_EQ(testutil::readFile(path("outside/victim.txt")), "precious");
    EXPECT_FALSE(testutil::fileExists(path("outside/missing.txt")));
    // The outside folder plus one regular file per case.
    EXPECT_EQ(entries(), 1u + std::size(cases));
}

TEST_F(AtomicFileTest, LinkTargetFollowsLinksToTheirEnd) {
    testutil::writeFile(path("song.mid"), "MThd");
    ASSERT_EQ(symlink("song.mid", path("first").c_str()), 0);
    ASSERT_EQ(symlink(path("first").c_str(), path("second").c_str()), 0);
    ASSERT_EQ(symlink("gone.MID", path("dangling").c_str()), 0);
    // A chain of links resolves to a canonical path; a dangling link gives its raw text; a
    // non-link, a missing path or an empty name gives an empty string.
    EXPECT_EQ(platform::linkTarget(path("second")), fs::canonical(path("song.mid")).string());
    EXPECT_EQ(platform::linkTarget(path("dangling")), "gone.MID");
    EXPECT_EQ(platform::linkTarget(path("song.mid")), "");
    EXPECT_EQ(platform::linkTarget(path("none")), "");
    EXPECT_EQ(platform::linkTarget(""), "");
}

TEST_F(AtomicFileTest, FailuresAreReportedAndHarmless) {
    fs::create_directory(path("adir"));
    // A folder, a path under missing folders, and an empty name must each fail with a message and
    // leave nothing behind.
    const std::string cases[] = {path("adir"), path("missing/dir/file.txt"), ""};
    for (const auto& target : cases) {
        std::string err;
        EXPECT_FALSE(platform::writeFileAtomic(target, "x", &err)) << target;
        EXPECT_FALSE(err.empty()) << target;
    }
    EXPECT_TRUE(fs::is_directory(path("adir")));
    EXPECT_EQ(entries(), 1u);
    // write and commit both fail on an AtomicFile that was never opened.
    platform::AtomicFile closed(path("never.txt"));
    EXPECT_FALSE(closed.write("x"));
    EXPECT_FALSE(closed.commit());
    EXPECT_FALSE(testutil::fileExists(path("never.txt")));
}

TEST_F(AtomicFileTest, NamesUpToTheLimitAreWritten) {
    // 255 bytes: plain, and of two-byte characters (one left over at the end).
    std::string twoByte;
    while (twoByte.size() + 2 <= 254) twoByte += "\xC3\xA9";
    twoByte += "x";
    for (const std::string& name :
         {std::string(255, 'a'), std::string(251, 'b') + ".mid", twoByte}) {
        ASSERT_EQ(name.size() <= 255, true);
        std::string err;
        ASSERT_TRUE(platform::writeFileAtomic(path(name), "content", &err)) << name.size() << err;
        EXPECT_EQ(testutil::readFile(path(name)), "content");
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) {
            // The check runs over every entry, so any temporary file's name would have to be valid
            // UTF-8 too.
            EXPECT_TRUE(platform::isValidUtf8(it->path().filename().string()));
        }
        fs::remove(path(name));
        EXPECT_EQ(entries(), 0u);
    }
    // One byte more is refused with the system's reason.
    std::string err;
    // 256 bytes is one over the limit; the system's reason appears both in err and in
    // lastFileError.
    EXPECT_FALSE(platform::writeFileAtomic(path(std::string(256, 'c')), "x", &err));
    EXPECT_NE(err.find(std::strerror(ENAMETOOLONG)), std::string::npos) << err;
    EXPECT_EQ(platform::lastFileError(), std::strerror(ENAMETOOLONG));
}

TEST_F(AtomicFileTest, TemporariesOfKilledWritesAreRemovedByTheNextWrite) {
    // A process that has ended: its pid names no process any more.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // waitpid reaps the child, so its pid no longer names any process.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // A leftover temporary for song.int whose pid is the process that has ended.
    const std::string left = path(".song.int.tmp" + std::to_string(gone) + "-3-123456");
    // A write of a running process (pid 1) and a stranger's file stay.
    const std::string running = path(".song.int.tmp1-0-42");
    const std::string other = path(".song.int.tmpnotes");
    const std::string otherSong = path(".other.int.tmp" + std::to_string(gone) + "-0-1");
    for (const std::string& f : {left, running, other, otherSong}) testutil::writeFile(f, "half");
    ASSERT_TRUE(platform::writeFileAtomic(path("song.int"), "whole"));
    // Only the ended writer's temporary for the same target is removed; one with a running pid,
    // one with no pid, and another file's temporary all stay.
    EXPECT_FALSE(testutil::fileExists(left));
    EXPECT_TRUE(testutil::fileExists(running));
    EXPECT_TRUE(testutil::fileExists(other));
    EXPECT_TRUE(testutil::fileExists(otherSong));
    EXPECT_EQ(testutil::readFile(path("song.int")), "whole");
}

TEST_F(AtomicFileTest, AFailedWriteGivesTheSystemsReason) {
    // A folder that is a file.
    testutil::writeFile(path("notes"), "x");
    platform::AtomicFile file(path("notes/song.dmp"));
    EXPECT_FALSE(file.open());
    // reason holds the bare system message, while error also names the path.
    EXPECT_EQ(file.reason, std::strerror(ENOTDIR));
    EXPECT_NE(file.error.find(path("notes/song.dmp")), std::string::npos) << file.error;
    // lastFileErrorNote wraps the last reason as " (reason)" until clearLastFileError empties it.
    EXPECT_EQ(platform::lastFileErrorNote(), std::string(" (") + std::strerror(ENOTDIR) + ")");
    platform::clearLastFileError();
    EXPECT_EQ(platform::lastFileErrorNote(), "");
}

}  // namespace
