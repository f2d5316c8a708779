/*
 * Tests IniFileWx, which maps "[section]item" keys to values loaded from and written to ini-style
 * text files. Each IniFileTest gets a fresh temporary folder and removes it afterwards. Tests
 * write text there, load it, and read results through get, getInt, or valueOf, which reads hashMap
 * directly by the stored key form. Write tests compare the output byte for byte and reload it.
 * Forked children with a file size limit make writes fail or die part-way, and the parent checks
 * that the old file and the folder are left as expected. A thread test runs replace and get at the
 * same time.
 */
#include "base/inifilewx.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_util.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Temporary folder made in SetUp and removed with its contents in TearDown.
    std::string dir;

    void SetUp() override { dir = testutil::makeTempDir("quorin-ini"); }
    void TearDown() override { testutil::removeTree(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string fileWith(const std::string& text, const std::string& name = "test.ini") const {
        testutil::writeFile(path(name), text);
        return path(name);
    }

    // Names in the folder other than the ones the test made itself.
    std::vector<std::string> entriesOfDir() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Bypasses get's lowering of names, so a test sees the exact stored key; "<absent>" keeps a
// missing key distinct from an empty value.
std::string valueOf(IniFileWx& map, const std::string& key) {
    QRWxMap::iterator it = map.hashMap.find(wxString::FromUTF8(key.c_str()));
    return it == map.hashMap.end() ? std::string("<absent>") : std::string(it->second.utf8_str());
}

// Mixes a top-level key, two spellings of one section, comment lines starting with # and ;, lines
// without "=", and empty values.
const char* const kFixtureLines[] = {"a=1", "[General]", "Port=17776", "# x=1",    ";y=2", "zz",
                                     "k=",  "zzz",       "[general]",  "port = 9", "kk="};

std::string fixtureText(const char* eol) {
    std::string text;
    // Every line, the last included, ends with eol.
    for (const char* line : kFixtureLines) text += std::string(line) + eol;
    return text;
}

class IniFixtureTest : public IniFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IniFixtureTest, LoadsTheFixtureLinesAsDocumented) {
    IniFileWx map;
    std::string fn = fileWith(fixtureText(GetParam()));
    // load returns 5 for this text, while the map ends up holding four keys.
    EXPECT_EQ(5, map.load(fn.c_str()));
    EXPECT_EQ(fn, map.origin_fn);

    struct {
        const char* key;
        const char* value;
    } const expected[] = {
        {"[]a", "1"}, {"[general]port", "17776"}, {"[general]port ", " 9"}, {"[general]kk", ""}};
    for (const auto& e : expected) EXPECT_EQ(e.value, valueOf(map, e.key)) << e.key;
    EXPECT_EQ(4u, map.hashMap.size());
}

// Runs once with LF and once with CRLF, so a trailing \r must not reach any key or value.
INSTANTIATE_TEST_SUITE_P(LineEndings, IniFixtureTest, ::testing::Values("\n", "\r\n"));

TEST_F(IniFileTest, LastLineWithoutLineBreakIsRead) {
    IniFileWx map;
    // The final line without a line break is still read and counted.
    EXPECT_EQ(2, map.load(fileWith("[s]\nx=1\ny=2").c_str()));
    EXPECT_STREQ("2", map.get("s", "y"));
}

TEST_F(IniFileTest, ByteOrderMarkBeforeFirstSectionIsSkipped) {
    IniFileWx map;
    // Without skipping the UTF-8 byte order mark, the section name would carry those three bytes
    // and "general" would not match.
    EXPECT_EQ(1, map.load(fileWith("\xEF\xBB\xBF[general]\nport=1\n").c_str()));
    EXPECT_STREQ("1", map.get("general", "port"));
}

TEST_F(IniFileTest, MissingAndEmptyFiles) {
    IniFileWx map;
    map.add("s", "k", "v");
    // load returns 0 and leaves origin_fn empty for a null name, a missing file, or a folder.
    EXPECT_EQ(0, map.load(nullptr));
    EXPECT_EQ(0, map.load(path("absent.ini").c_str()));
    EXPECT_EQ(0, map.load(dir.c_str()));
    EXPECT_EQ("", map.origin_fn);
    EXPECT_EQ(1u, map.hashMap.size());

    std::string empty = fileWith("", "empty.ini");
    // An empty file sets origin_fn but keeps the entries already in the map, so load adds to the
    // map rather than clearing it.
    EXPECT_EQ(0, map.load(empty.c_str()));
    EXPECT_EQ(empty, map.origin_fn);
    EXPECT_STREQ("v", map.get("s", "k"));
}

TEST_F(IniFileTest, LaterLinesReplaceEarlierOnesAcrossRepeatedSections) {
    IniFileWx map;
    // [a] and [A] are one lowercase section, so the later x=3 replaces x=1.
    EXPECT_EQ(3, map.load(fileWith("[a]\nx=1\n[b]\nx=2\n[A]\nx=3\n").c_str()));
    EXPECT_STREQ("3", map.get("a", "x"));
    EXPECT_STREQ("2", map.get("b", "x"));
}

TEST_F(IniFileTest, SectionLineDetails) {
    IniFileWx map;
    // "[open" without "]" still opens the section "open"; text after "]" on a section line is
    // ignored; "=ee" stores an empty item name.
    map.load(fileWith("[open\nk=1\n[x] trailing=9\nm=2\n=ee\n").c_str());
    EXPECT_STREQ("1", map.get("open", "k"));
    EXPECT_STREQ("2", map.get("x", "m"));
    EXPECT_STREQ("ee", map.get("x", ""));
}

TEST_F(IniFileTest, GetLowersNamesAndHandlesNulls) {
    IniFileWx map;
    map.add("General", "Port", "17776");
    map.add("", "top", "T");
    // get lowers both names; a null section means the top-level section, and a missing key gives
    // "" for char* and an empty wxString.
    EXPECT_STREQ("17776", map.get("GENERAL", "PORT"));
    EXPECT_STREQ("", map.get("general", "absent"));
    EXPECT_STREQ("", map.get("general", nullptr));
    EXPECT_STREQ("T", map.get(nullptr, "TOP"));
    EXPECT_STREQ("T", map.get("top"));
    EXPECT_STREQ("", map.get(static_cast<const char*>(nullptr)));
    EXPECT_EQ(wxString("17776"), map.get(wxString("GENERAL"), wxString("Port")));
    EXPECT_EQ(wxString(), map.get(wxString("general"), wxString("absent")));
    EXPECT_EQ(wxString("T"), map.get(wxString("Top")));
    EXPECT_EQ(wxString(), map.get(wxString()));
}

TEST_F(IniFileTest, GetIntConvertsLikeAtoi) {
    IniFileWx map;
    struct {
        const char* value;
        int expected;
    } const cases[] = {{"abc", 0}, {"42abc", 42}, {"  -7", -7},
                       {"+3", 3},  {"", 0},       {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        map.replace("", "n", c.value);
        EXPECT_EQ(c.expected, map.getInt("N")) << c.value;
    }
    // An absent key gives -1, while a text that is not a number, such as "abc", gives 0.
    EXPECT_EQ(-1, map.getInt("absent"));
    EXPECT_EQ(-1, map.getInt(wxString()));
}

TEST_F(IniFileTest, AddReplaceEraseResults) {
    IniFileWx map;
    // A null value is stored as an empty value; a null section or item is refused with 0.
    EXPECT_EQ(1, map.add("s", "k", nullptr));
    EXPECT_EQ("", valueOf(map, "[s]k"));
    EXPECT_EQ(0, map.add(nullptr, "k", "v"));
    EXPECT_EQ(0, map.add("s", nullptr, "v"));
    EXPECT_EQ(1u, map.hashMap.size());

    // add on an existing key replaces its value; names are lowered but the value's case and
    // trailing space are kept.
    EXPECT_EQ(1, map.add("S", "K", "Case Kept "));
    EXPECT_EQ("Case Kept ", valueOf(map, "[s]k"));

    EXPECT_EQ(0, map.erase("s", "absent"));
    EXPECT_EQ(0, map.erase(nullptr, "k"));
    EXPECT_EQ(0, map.erase("s", nullptr));
    EXPECT_EQ(1, map.replace("s", "new", "n"));
    EXPECT_STREQ("n", map.get("s", "new"));
    EXPECT_EQ(1, map.erase("S", "NEW"));
    EXPECT_EQ(0, map.erase("s", "new"));
}

TEST_F(IniFileTest, LongNamesAreCutWhenStored) {
    IniFileWx map;
    std::string longKey(300, 'k');
    std::string cutKey(255, 'k');
    EXPECT_EQ(1, map.add("s", longKey.c_str(), "v"));
    // Items are stored cut to 255 bytes; get does not cut its argument and misses, while erase
    // does and finds the key.
    EXPECT_STREQ("", map.get("s", longKey.c_str()));
    EXPECT_STREQ("v", map.get("s", cutKey.c_str()));
    EXPECT_EQ(1, map.erase("s", longKey.c_str()));
    EXPECT_TRUE(map.hashMap.empty());

    std::string longSection(200, 'S');
    map.add(longSection.c_str(), "k", "w");
    // The 200-byte section is cut to 127 bytes and lowered.
    EXPECT_EQ("w", valueOf(map, "[" + std::string(127, 's') + "]k"));
}

TEST_F(IniFileTest, LineBreaksInTextsAreRefused) {
    IniFileWx map;
    map.add("lastfiles", "001", "/music/song.mid");
    const char* broken[] = {"/music/a\nb.mid", "/music/a\rb.mid", "x\r\n"};
    for (const char* value : broken) {
        // A \n or \r anywhere in a value, section or item makes add and replace return 0 and keep
        // the old value.
        EXPECT_EQ(0, map.add("lastfiles", "002", value));
        EXPECT_EQ(0, map.replace("lastfiles", "001", value));
    }
    EXPECT_EQ(0, map.add("sec\ntion", "k", "v"));
    EXPECT_EQ(0, map.add("s", "k\n", "v"));
    EXPECT_STREQ("/music/song.mid", map.get("lastfiles", "001"));
    EXPECT_EQ(1u, map.hashMap.size());
}

TEST_F(IniFileTest, WriteOrdersByWholeLineText) {
    struct Entry {
        const char* section;
        const char* item;
        const char* value;
    };
    struct Case {
        std::vector<Entry> entries;
        const char* text;
    } const cases[] = {
        {{{"b", "z", "1"}, {"a", "y", "2"}, {"", "x", "3"}}, "x=3\n[a]\ny=2\n[b]\nz=1\n"},
        {{{"ab", "k", "1"}, {"a", "k", "2"}, {"a1", "k", "3"}}, "[a1]\nk=3\n[a]\nk=2\n[ab]\nk=1\n"},
        {{{"s", "001", "x"}, {"s", "0010", "y"}}, "[s]\n0010=y\n001=x\n"},
        {{{"General", "Port", " 9"}, {"g", "v", "a=b"}}, "[g]\nv=a=b\n[general]\nport= 9\n"},
        // The empty section always comes first, so a reload keeps it there.
        {{{"1st", "k", "1"}, {"", "top", "t"}}, "top=t\n[1st]\nk=1\n"},
    };
    for (const Case& c : cases) {
        IniFileWx map;
        for (const Entry& e : c.entries) map.add(e.section, e.item, e.value);
        std::string fn = path("out.ini");
        // write returns the number of entries written.
        EXPECT_EQ(static_cast<int>(c.entries.size()), map.write(fn.c_str()));
        EXPECT_EQ(c.text, testutil::readFile(fn));

        IniFileWx reloaded;
        reloaded.load(fn.c_str());
        for (const Entry& e : c.entries) {
            // Each entry must read back with its original, mixed-case names.
            EXPECT_STREQ(e.value, reloaded.get(e.section, e.item)) << c.text;
        }
    }
}

TEST_F(IniFileTest, WriteToStream) {
    IniFileWx map;
    map.add("s", "k", "v");
    std::string fn = path("stream.ini");
    FILE* out = std::fopen(fn.c_str(), "w");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, map.write(out));
    std::fclose(out);
    EXPECT_EQ("[s]\nk=v\n", testutil::readFile(fn));
    // A null stream gives -1.
    EXPECT_EQ(-1, map.write(static_cast<FILE*>(nullptr)));

    FILE* full = std::fopen("/dev/full", "w");
    if (full) {
        // A stream whose writes fail, as on /dev/full, gives -2; this check runs only where the
        // device can be opened.
        EXPECT_EQ(-2, map.write(full));
        std::fclose(full);
    }
}

TEST_F(IniFileTest, WriteFailuresLeaveTheOldFile) {
    IniFileWx map;
    map.add("s", "k", "new");
    EXPECT_EQ(-1, map.write(static_cast<const char*>(nullptr)));
    // A path in a missing folder gives -2, and the folder is not created.
    EXPECT_EQ(-2, map.write(path("missing/dir/quorin.ini").c_str()));
    EXPECT_FALSE(testutil::fileExists(path("missing")));

    std::filesystem::create_directory(path("adir"));
    EXPECT_EQ(-2, map.write(path("adir").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(path("adir")));
    // A folder at the target name is left as it is, and no temporary file remains beside it.
    EXPECT_EQ(1u, entriesOfDir().size());
}

// A write that runs out of space part-way must not touch the old file.
TEST_F(IniFileTest, WriteThatFailsPartWayKeepsOldFile) {
    std::string fn = fileWith("[s]\nk=old\n", "quorin.ini");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, passing the 4096-byte limit makes the write calls fail instead of
        // killing the child; the child exits 0 only if write returned -2.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        IniFileWx map;
        std::string big(100000, 'v');
        map.add("s", "k", big.c_str());
        _exit(map.write(fn.c_str()) == -2 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("[s]\nk=old\n", testutil::readFile(fn));
    // No temporary file is left behind.
    EXPECT_EQ(std::vector<std::string>{"quorin.ini"}, entriesOfDir());
}

// The file keeps its mode; a link at its name (the program's own file) is
// replaced by the file, and what the link leads to stays as it was.
TEST_F(IniFileTest, WriteKeepsModeAndReplacesALink) {
    std::string fn = fileWith("old\n", "quorin.ini");
    chmod(fn.c_str(), 0640);
    IniFileWx map;
    map.add("s", "k", "v");
    EXPECT_EQ(1, map.write(fn.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(fn.c_str(), &st));
    // The permission bits 0640 survive the write.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_EQ("[s]\nk=v\n", testutil::readFile(fn));

    std::string outside = fileWith("precious\n", "outside.txt");
    std::string link = path("link.ini");
    ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
    EXPECT_EQ(1, map.write(link.c_str()));
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    // lstat shows that a regular file now stands where the link was.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("[s]\nk=v\n", testutil::readFile(link));
    EXPECT_EQ("precious\n", testutil::readFile(outside));
}

// A write killed halfway (here by the file size limit) leaves its temporary
// file; the next write of the same file removes it.
TEST_F(IniFileTest, TemporaryOfAKilledWriteIsRemovedByTheNextWrite) {
    std::string fn = fileWith("[s]\nk=old\n", "quorin.ini");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ at its default kills the child mid-write, leaving the temporary file behind.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        IniFileWx map;
        std::string big(100000, 'v');
        map.add("s", "k", big.c_str());
        map.write(fn.c_str());
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Two names: the original file and the temporary left by the killed write.
    EXPECT_EQ(2u, entriesOfDir().size()) << "the killed write's temporary file";
    EXPECT_EQ("[s]\nk=old\n", testutil::readFile(fn));
    IniFileWx map;
    map.add("s", "k", "new");
    EXPECT_EQ(1, map.write(fn.c_str()));
    // The next successful write of the same file removes the leftover temporary file.
    EXPECT_EQ(std::vector<std::string>{"quorin.ini"}, entriesOfDir());
    EXPECT_EQ("[s]\nk=new\n", testutil::readFile(fn));
}

TEST_F(IniFileTest, LongLinesRoundTripWhole) {
    std::string value600(600, 'p');
    std::string value100k(100000, 'q');
    IniFileWx map;
    // A 601-byte and a 100000-byte value both make lines far longer than a short line buffer.
    map.add("lastfiles", "001", ("/" + value600).c_str());
    map.add("lastfiles", "002", value100k.c_str());
    std::string fn = path("long.ini");
    EXPECT_EQ(2, map.write(fn.c_str()));

    IniFileWx reloaded;
    EXPECT_EQ(2, reloaded.load(fn.c_str()));
    EXPECT_EQ("/" + value600, std::string(reloaded.get("lastfiles", "001")));
    EXPECT_EQ(value100k, std::string(reloaded.get("lastfiles", "002")));
    EXPECT_EQ(2u, reloaded.hashMap.size());

    // A long line without "=" is one key line, not several pieces.
    IniFileWx letters;
    // load counts the line, yet no key is stored for it.
    EXPECT_EQ(1, letters.load(fileWith(std::string(600, 'z') + "\n", "letters.ini").c_str()));
    EXPECT_TRUE(letters.hashMap.empty());
}

TEST_F(IniFileTest, TextEncodingIsFixedNotTheLocale) {
    // The "C" locale makes the test show that the conversion does not depend on the locale.
    std::setlocale(LC_ALL, "C");
    IniFileWx map;
    // UTF-8 bytes, then a Windows-1252 line (ü, €) that is not valid UTF-8.
    map.load(fileWith("[s]\nutf=M\xC3\xBCller\nold=M\xFCller \x80\n").c_str());
    EXPECT_STREQ("M\xC3\xBCller", map.get("s", "utf"));
    // The invalid line is read as Windows-1252 and stored as UTF-8, so 0xFC becomes C3 BC and 0x80
    // becomes E2 82 AC.
    EXPECT_STREQ("M\xC3\xBCller \xE2\x82\xAC", map.get("s", "old"));
    EXPECT_EQ(wxString(L"M\u00fcller"), map.get(wxString("s"), wxString("utf")));

    std::string fn = path("out.ini");
    map.write(fn.c_str());
    // write outputs UTF-8 for both lines, in sorted order.
    EXPECT_EQ("[s]\nold=M\xC3\xBCller \xE2\x82\xAC\nutf=M\xC3\xBCller\n", testutil::readFile(fn));
}

TEST_F(IniFileTest, GetAllEntries) {
    IniFileWx map;
    // Each entry appears as its stored key followed by "=" and the value, between the start and
    // end marker lines.
    EXPECT_EQ(wxString("--- Start ---\n--- End ---\n"), map.getAllEntries());
    map.add("S", "K", "v");
    EXPECT_EQ(wxString("--- Start ---\n[s]k=v\n--- End ---\n"), map.getAllEntries());
}

// Gives the pointer overload of loadComboFromConfig an object with Append, recording each string
// it receives.
struct FakeCombo {
    std::vector<wxString> items;
    void Append(const wxString& s) { items.push_back(s); }
};

TEST_F(IniFileTest, ComboFillsFromNumberedKeys) {
    IniFileWx map;
    map.load(fileWith("[controller]\nvol0=Volume 7\nvol3=Half 7=64\nvol5=\nvol10=x\npan1=P\n"
                      "[Controller2]\nctl2=Modulation 1\nctl0=Volume 7\n")
                 .c_str());

    std::vector<wxString> got;
    auto recorder = [&got](const wxString& s) { got.push_back(s); };
    map.loadComboFromConfig(recorder, "controller", "vol");
    // loadComboFromConfig appends key names; neither vol5, whose value is empty, nor vol10 is
    // listed.
    EXPECT_EQ((std::vector<wxString>{"vol0", "vol3"}), got);

    got.clear();
    map.loadCombobox(recorder, "controller", "vol");
    // loadCombobox appends the values of the same keys instead, keeping any "=" inside them.
    EXPECT_EQ((std::vector<wxString>{"Volume 7", "Half 7=64"}), got);

    got.clear();
    map.loadCombobox(recorder, "Controller2", "ctl");
    // Values come in key number order, ctl0 before ctl2, whatever the file order; the section name
    // is matched after lowering.
    EXPECT_EQ((std::vector<wxString>{"Volume 7", "Modulation 1"}), got);

    got.clear();
    map.loadComboFromConfig(recorder, "controller", "empty");
    EXPECT_TRUE(got.empty());
    map.add("controller", "empty", "1");
    map.add("controller", "empty0", "1");
    map.loadComboFromConfig(recorder, "controller", "empty");
    // With no numbered keys nothing is appended; after adding "empty" and "empty0", the single
    // name "empty" is appended.
    EXPECT_EQ((std::vector<wxString>{"empty"}), got);

    FakeCombo combo;
    map.loadComboFromConfig(&combo, "controller", "pan");
    EXPECT_EQ((std::vector<wxString>{"pan1"}), combo.items);
    // A null target or a null prefix must do nothing.
    map.loadCombobox(static_cast<FakeCombo*>(nullptr), "controller", "vol");
    map.loadComboFromConfig(nullptr, "controller", "vol");
    map.loadCombobox(recorder, "controller", nullptr);
}

// One thread keeps replacing a value while others read it: every read must see
// one whole value, and one thread's result text is not changed by another's.
TEST_F(IniFileTest, ConcurrentReplaceAndGet) {
    IniFileWx map;
    const std::string longValue(5000, 'L');
    const std::string shortValue = "short";
    map.add("general", "v", shortValue.c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};

    std::thread writer([&] {
        for (int i = 0; i < 5000; i++) {
            map.replace("general", "v", (i % 2 ? longValue : shortValue).c_str());
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; t++) {
        readers.emplace_back([&] {
            while (!stop) {
                // mine is read twice; the check at the end of the loop confirms that its text did
                // not change in between, even while replace runs.
                const char* mine = map.get("GENERAL", "v");
                std::string seen = mine;
                if (seen != longValue && seen != shortValue) bad++;
                // Both values are at least 5 characters long, so a shorter wxString result would
                // mean a partly written value.
                if (map.get(wxString("general"), wxString("v")).length() < 5) bad++;
                if (std::string(mine) != seen) bad++;
            }
        });
    }
    writer.join();
    for (auto& r : readers) r.join();
    EXPECT_EQ(0, bad.load());
}

}  // namespace
