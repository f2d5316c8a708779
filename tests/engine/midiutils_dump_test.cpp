/*
 * Checks the text dump of event lists. writeDump writes four header lines (file name, format,
 * track count, division), then each event line behind a ten-character column naming channel, note
 * and kind, all ending in CR LF. It returns negative codes for bad names, a null list or a failed
 * write. readDump takes the first four lines as the header whatever they hold, strips the column
 * from the rest, keeps only well-formed event text and returns how many lines it read. Each test
 * works in a fresh temporary folder made in SetUp and removed in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "tests/common/test_util.h"

namespace {

class MidiUtilsDump : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder per test keeps file names apart and lets the failed-write test count the
        // entries of its own folder.
        dir = testutil::makeTempDir("quorin-dump");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testutil::removeTree(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    static std::vector<std::string> lines(DL_LIST* list) {
        std::vector<std::string> v;
        for (DL_ELEMENT* p = list->get_start(); p != nullptr; p = p->get_next())
            v.push_back(p->content);
        return v;
    }

    static void fill(DL_LIST* list, const std::vector<std::string>& texts) {
        for (const std::string& t : texts) list->append(t.c_str());
    }

    std::string dir;
};

TEST_F(MidiUtilsDump, WritesHeaderAndOneLinePerEvent) {
    DL_LIST list;
    // Lines cover note-on, velocity-0 note-on, note-off, meta, pitch bend, program change, control
    // change, two system exclusive forms, a note-on on channel 12, and a line too short to be an
    // event.
    fill(&list, {
                    "00000000 00001 0001 01 000000 903c64",
                    "00000240 00002 0001 02 000000 903c00",
                    "00000240 00003 0001 02 000000 813d40",
                    "00000000 00004 0001 01 000000 ff510307a120",
                    "00000000 00005 0001 01 000000 e30040",
                    "00000000 00006 0001 01 000000 c90a",
                    "00000000 00007 0001 01 000000 bf0764",
                    "00000000 00008 0001 01 000000 f0057e7f0901f7",
                    "00000000 00009 0001 01 000000 f7020102",
                    "00000000 00010 0001 01 000000 9b3d64",
                    "short line",
                });
    std::string name = path("song.dmp");
    ASSERT_EQ(midiUtils::writeDump(name.c_str(), &list, 3, 480), 0);
    // The column holds the 1-based channel (00 for meta, 01 for system exclusive), then a note
    // name only for note events, then AN, AUS, MET, PRG or CTL. A velocity-0 note-on is labelled
    // AUS like a note-off, and pitch bend and system exclusive get no label. "short line" is
    // expected to be left out.
    std::string expected = "filename=" + name +
                           "\r\n"
                           "format=1\r\n"
                           "no_tracks=3\r\n"
                           "division=480\r\n"
                           "01 c  AN  00000000 00001 0001 01 000000 903c64\r\n"
                           "01 c  AUS 00000240 00002 0001 02 000000 903c00\r\n"
                           "02 c# AUS 00000240 00003 0001 02 000000 813d40\r\n"
                           "00    MET 00000000 00004 0001 01 000000 ff510307a120\r\n"
                           "04        00000000 00005 0001 01 000000 e30040\r\n"
                           "10    PRG 00000000 00006 0001 01 000000 c90a\r\n"
                           "16    CTL 00000000 00007 0001 01 000000 bf0764\r\n"
                           "01        00000000 00008 0001 01 000000 f0057e7f0901f7\r\n"
                           "01        00000000 00009 0001 01 000000 f7020102\r\n"
                           "12 c# AN  00000000 00010 0001 01 000000 9b3d64\r\n";
    EXPECT_EQ(testutil::readFile(name), expected);
}

TEST_F(MidiUtilsDump, WriteDumpResultCodes) {
    DL_LIST list;
    fill(&list, {"00000000 00001 0001 01 000000 903c64"});
    // A folder named like a MIDI file, to show that the extension guard looks at the file name
    // only.
    ASSERT_EQ(mkdir(path("dir.mid").c_str(), 0755), 0);
    struct Case {
        std::string name;
        bool withList;
        int expected;
    } cases[] = {
        {"", true, -1},
        {path("song.mid"), true, -2},
        {path("SONG.MID"), true, -2},  // the guard ignores case
        {path("x.Midi"), true, -2},
        {path("song.midi.dmp"), true, 0},  // only the last extension counts
        {path("dir.mid/a.dmp"), true, 0},  // a folder name is no file name
        {path("song.dmp"), false, -3},
        {path("no/such/folder/a.dmp"), true, -4},
    };
    // Expected codes: -1 for an empty or null name, and -2 when the last extension is .mid or
    // .midi in any case, with no file created. -3 is for a null list and -4 when the file cannot
    // be created.
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::writeDump(c.name.c_str(), c.withList ? &list : nullptr, 1, 240),
                  c.expected)
            << c.name;
        if (c.expected == -2) {
            EXPECT_FALSE(testutil::fileExists(c.name)) << c.name;
        }
    }
    EXPECT_EQ(midiUtils::writeDump(nullptr, &list, 1, 240), -1);
}

TEST_F(MidiUtilsDump, ExistingFileIsReplacedWhole) {
    std::string name = path("a.dmp");
    // 10000 bytes of old content that must not survive behind the shorter dump.
    testutil::writeFile(name, std::string(10000, 'x'));
    DL_LIST list;
    fill(&list, {"00000000 00001 0001 01 000000 903c64"});
    ASSERT_EQ(midiUtils::writeDump(name.c_str(), &list, 1, 240), 0);
    std::string text = testutil::readFile(name);
    EXPECT_EQ(text.rfind("filename=", 0), 0u);
    EXPECT_EQ(text.find("xxxxxxxx"), std::string::npos);
}

TEST_F(MidiUtilsDump, FailedWriteReportsErrorAndKeepsWhatWasThere) {
    // A folder in the dump's place cannot be replaced by a file.
    std::string name = path("busy.dmp");
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    testutil::writeFile(name + "/keep", "kept");
    DL_LIST list;
    fill(&list, {"00000000 00001 0001 01 000000 903c64"});
    EXPECT_LT(midiUtils::writeDump(name.c_str(), &list, 1, 240), 0);
    EXPECT_EQ(testutil::readFile(name + "/keep"), "kept");
    int entries = 0;
    // Only the busy.dmp folder may remain in the test folder.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

TEST_F(MidiUtilsDump, ReadsHeaderAndEventLines) {
    std::string name = path("in.dmp");
    testutil::writeFile(name,
                        "filename=x.dmp\r\n"
                        "format=1\r\n"
                        "no_tracks=3\r\n"
                        "division=480\r\n"
                        "01 c  AN  0000000 00001 0001\r\n"  // 30 characters: passed over
                        "01 c  AN  00000000 00001 0001 01 000000 903c64\r\n"
                        "01 c  AN  00000000 00002 0001 01 000000x903c64\r\n"  // no blank at 39
                        "00    MET 00000960 00003 0002 01 000000 ff2f00");    // no line end
    DL_LIST list;
    int division = -1, tracks = -1;
    // 8 counts every line read, the header and passed-over lines included; of the four event lines
    // only the second and the last are kept, the last though it has no line end.
    EXPECT_EQ(midiUtils::readDump(name.c_str(), &list, &division, &tracks), 8);
    EXPECT_EQ(division, 480);
    EXPECT_EQ(tracks, 3);
    EXPECT_EQ(lines(&list), (std::vector<std::string>{"00000000 00001 0001 01 000000 903c64",
                                                      "00000960 00003 0002 01 000000 ff2f00"}));
}

TEST_F(MidiUtilsDump, LineCutShortByANulByteIsPassedOver) {
    std::string text = "filename=x\nformat=1\nno_tracks=1\ndivision=96\n";
    std::string line = "01 c  AN  00000000 00001 0001 01 000000 903c64";
    // The NUL at index 20 falls inside the tick field, so the line read is shorter than an event
    // and is dropped, though 6 still counts it.
    line[20] = '\0';
    text += line + "\n";
    text += "01 c  AN  00000000 00002 0001 01 000000 903c64\n";
    testutil::writeFile(path("nul.dmp"), text);
    DL_LIST list;
    int division = 0, tracks = 0;
    EXPECT_EQ(midiUtils::readDump(path("nul.dmp").c_str(), &list, &division, &tracks), 6);
    EXPECT_EQ(lines(&list), (std::vector<std::string>{"00000000 00002 0001 01 000000 903c64"}));
}

TEST_F(MidiUtilsDump, LineFeedAndCarriageReturnFilesReadAlike) {
    std::string body[] = {"filename=x",
                          "format=1",
                          "no_tracks=2",
                          "division=96",
                          "01 c  AN  00000000 00001 0001 01 000000 903c64",
                          "01 c  AUS 00000096 00002 0001 02 000000 803c00"};
    std::string lf, crlf;
    for (const std::string& l : body) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    testutil::writeFile(path("lf.dmp"), lf);
    testutil::writeFile(path("crlf.dmp"), crlf);
    DL_LIST a, b;
    int da, ta, db, tb;
    EXPECT_EQ(midiUtils::readDump(path("lf.dmp").c_str(), &a, &da, &ta), 6);
    EXPECT_EQ(midiUtils::readDump(path("crlf.dmp").c_str(), &b, &db, &tb), 6);
    EXPECT_EQ(lines(&a), lines(&b));
    // Line ends of either kind are stripped, so both files give the same two events.
    EXPECT_EQ(a.get_no_entries(), 2);
    EXPECT_EQ(da, 96);
    EXPECT_EQ(db, 96);
    EXPECT_EQ(ta, 2);
    EXPECT_EQ(tb, 2);
}

TEST_F(MidiUtilsDump, RoundTripKeepsLinesAndOrder) {
    // A line of 6000 characters checks that reading does not cut long lines.
    std::string longSysex = "00000000 00004 0001 01 000000 f0";
    while (longSysex.size() < 6000) longSysex += "7e";
    std::vector<std::string> written = {
        "00000480 00002 0002 01 000000 903c64",
        "00000000 00001 0001 01 000000 903e64",  // out of order: the reader keeps file order
        longSysex,                               // longer than any line buffer
        "00000000 00003 0001 01 000000 ff0305" + std::string(2000, 'a'),
        "00000000 00005 0001 01 0000",           // shorter than 31: lost
        "00000000 00006 0001 01 000000x903c64",  // no blank at 29: lost
        "00000960 00007 0003 01 000000 ff2f00",
    };
    DL_LIST list;
    fill(&list, written);
    std::string name = path("round.dmp");
    ASSERT_EQ(midiUtils::writeDump(name.c_str(), &list, 2, 960), 0);
    DL_LIST back;
    int division = 0, tracks = 0;
    // The writer puts all seven event lines in the file, so 4 + 7 lines are read; the reader then
    // drops the two malformed ones and keeps the rest in file order.
    EXPECT_EQ(midiUtils::readDump(name.c_str(), &back, &division, &tracks), 4 + 7);
    EXPECT_EQ(division, 960);
    EXPECT_EQ(tracks, 2);
    EXPECT_EQ(lines(&back), (std::vector<std::string>{written[0], written[1], written[2],
                                                      written[3], written[6]}));
}

TEST_F(MidiUtilsDump, MissingFileLeavesListUnchanged) {
    DL_LIST list;
    list.append("00000000 00001 0001 01 000000 903c64");
    int division = 7, tracks = 7;
    // A missing file returns -1 with the list untouched, but division and track count are still
    // reset to 0.
    EXPECT_EQ(midiUtils::readDump(path("none.dmp").c_str(), &list, &division, &tracks), -1);
    EXPECT_EQ(list.get_no_entries(), 1);
    EXPECT_EQ(division, 0);
    EXPECT_EQ(tracks, 0);
    EXPECT_EQ(midiUtils::readDump(nullptr, &list, &division, &tracks), -1);
}

TEST_F(MidiUtilsDump, FileWithoutHeaderLosesItsFirstFourLines) {
    std::string text;
    for (int i = 1; i <= 6; ++i) {
        char l[64];
        // Six event lines and no header: the first four are taken as the header, leaving events 5
        // and 6, and division and track count come out 0.
        snprintf(l, sizeof l, "01 c  AN  0000000%d 0000%d 0001 01 000000 903c64\n", i, i);
        text += l;
    }
    testutil::writeFile(path("nohead.dmp"), text);
    DL_LIST list;
    int division = 1, tracks = 1;
    EXPECT_EQ(midiUtils::readDump(path("nohead.dmp").c_str(), &list, &division, &tracks), 6);
    EXPECT_EQ(division, 0);
    EXPECT_EQ(tracks, 0);
    EXPECT_EQ(lines(&list), (std::vector<std::string>{"00000005 00005 0001 01 000000 903c64",
                                                      "00000006 00006 0001 01 000000 903c64"}));
}

TEST_F(MidiUtilsDump, EmptyFileReadsNothing) {
    testutil::writeFile(path("empty.dmp"), "");
    DL_LIST list;
    int division = 1, tracks = 1;
    // An empty file reads 0 lines and adds nothing.
    EXPECT_EQ(midiUtils::readDump(path("empty.dmp").c_str(), &list, &division, &tracks), 0);
    EXPECT_EQ(list.get_no_entries(), 0);
}

TEST_F(MidiUtilsDump, ReadingAFolderFailsAndAddsNothing) {
    DL_LIST list;
    int division = 1, tracks = 1;
    // A folder cannot be read as a dump, so the result is -1 and the list stays empty.
    EXPECT_EQ(midiUtils::readDump(dir.c_str(), &list, &division, &tracks), -1);
    EXPECT_EQ(list.get_no_entries(), 0);
}

TEST_F(MidiUtilsDump, GetFileType) {
    // Expected types: a MIDI header gives 1, an XML declaration 2 and a dump header 4. Any other
    // content gives 3, including a file shorter than a MIDI header. An empty file gives -2, and a
    // missing file or null name gives -1.
    struct Case {
        const char* name;
        const char* content;
        int expected;
    } cases[] = {
        {"a.mid", "MThd\0\0\0\6", 1},
        {"a.xml", "<?xml version=\"1.0\"?>", 2},
        {"a.dmp", "filename=a.dmp\r\n", 4},
        {"a.txt", "hello", 3},
        {"short", "MTh", 3},
        {"empty", "", -2},
    };
    for (const Case& c : cases) {
        testutil::writeFile(path(c.name), c.content);
        EXPECT_EQ(midiUtils::getFileType(path(c.name).c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(midiUtils::getFileType(path("missing").c_str()), -1);
    EXPECT_EQ(midiUtils::getFileType(nullptr), -1);
}

}  // namespace
