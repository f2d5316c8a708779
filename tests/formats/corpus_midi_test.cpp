// The reference Standard MIDI Files of the corpus: each loads in tick order, and
// written back and read again it keeps its notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "tests/formats/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

// The shared helper is built without the test executables' definitions, so the
// folder this executable was built with is the fallback.
std::string corpusRoot() {
    std::string dir = testutil::corpusDir();
#ifdef QUORIN_CORPUS_DIR
    if (dir.empty() && fs::is_directory(QUORIN_CORPUS_DIR)) dir = QUORIN_CORPUS_DIR;
#endif
    return dir;
}

// The reference files of the corpus: its MIDI folder and the references of the
// ABC and MusicXML folders, which come from other writers.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    std::string dir = corpusRoot();
    if (dir.empty() || !fs::is_directory(dir + "/midi")) return files;
    for (const char* folder : {"/midi", "/abc-ref", "/musicxml"}) {
        if (!fs::is_directory(dir + folder)) continue;
        for (const auto& entry : fs::directory_iterator(dir + folder)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".mid" || ext == ".midi") files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Note events as tick (from the song's first line), status, note and velocity.
std::multiset<std::string> notes(const MIDI& song) {
    std::multiset<std::string> out;
    const DL_ELEMENT* first = song.events->get_start();
    unsigned long start = first != nullptr ? midiUtils::getTimestamp(first->content) : 0;
    for (const std::string& l : smftest::lines(song.events)) {
        unsigned kind = midiUtils::getType(l.c_str()) & 0xf0;
        if (kind != 0x80 && kind != 0x90) continue;
        out.insert(std::to_string(midiUtils::getTimestamp(l.c_str()) - start) + " " + l.substr(30));
    }
    return out;
}

class CorpusMidiTest : public smftest::SmfTest {};

TEST_F(CorpusMidiTest, EveryFileLoadsInTickOrderAndKeepsItsNotesWhenWrittenBack) {
    std::vector<std::string> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder midi";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        MIDI song(file.c_str());
        std::string reply;
        ASSERT_EQ(formats::readMidiFile(&song, file.c_str(), 0, &reply), 1) << reply;
        ASSERT_GT(song.events->size(), 0);
        unsigned long last = 0;
        unsigned lastBar = 1;
        size_t noteLines = 0;
        for (const std::string& l : smftest::lines(song.events)) {
            ASSERT_GE(l.size(), 32u);
            for (size_t col : {8, 14, 19, 22, 29}) EXPECT_EQ(l[col], ' ') << l;
            unsigned long tick = midiUtils::getTimestamp(l.c_str());
            EXPECT_GE(tick, last) << l;
            EXPECT_GE(midiUtils::getBar(l.c_str()), lastBar) << l;
            last = tick;
            lastBar = midiUtils::getBar(l.c_str());
            unsigned kind = midiUtils::getType(l.c_str()) & 0xf0;
            // A stray running status would turn note bytes into meta events.
            if (midiUtils::getType(l.c_str()) == 0xff) {
                EXPECT_LT(midiUtils::decode_hex(l.c_str(), 32), 0x80u) << l;
            }
            if (kind == 0x80 || kind == 0x90) ++noteLines;
        }
        EXPECT_GT(noteLines, 0u);

        std::string out = path("back.mid");
        ASSERT_EQ(formats::writeMidiFile(&song, out.c_str(), 1, 9999, 0), 2);
        MIDI back(out.c_str());
        ASSERT_EQ(formats::readMidiFile(&back, out.c_str(), 0, &reply), 1) << reply;
        EXPECT_EQ(back.division, song.division);
        EXPECT_EQ(notes(back), notes(song));
    }
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
