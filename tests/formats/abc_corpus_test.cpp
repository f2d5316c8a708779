// The ABC tunes of the corpus: every tune loads, and its notes follow the
// reference MIDI files that abc2midi made of them, except where this reader
// reads the notation in its own simpler way (each case below says where).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abcreader.h"
#include "formats/smf_server.h"
#include "tests/common/test_util.h"
#include "tests/formats/corpus.h"
#include "tests/formats/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Tune {
    std::string id;  // "<file>.X<n>", as the reference files are named
    std::string text;
};

// A tune runs from its X: line to the first empty line, as ABC defines it;
// free text between tunes belongs to none.
std::vector<Tune> tunesOf(const fs::path& file) {
    std::vector<Tune> tunes;
    std::ifstream in(file);
    std::string line;
    bool inTune = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 2, "X:") == 0) {
            std::string number = line.substr(2);
            number.erase(0, number.find_first_not_of(" \t"));
            number.erase(number.find_last_not_of(" \t") + 1);
            tunes.push_back({file.stem().string() + ".X" + number, ""});
            inTune = true;
        } else if (line.find_first_not_of(" \t") == std::string::npos) {
            inTune = false;
        }
        if (inTune) tunes.back().text += line + "\n";
    }
    return tunes;
}

using smftest::NoteOn;

bool byTickAndPitch(const NoteOn& a, const NoteOn& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.pitch < b.pitch;
}

// Sounding note-ons per channel in onset order (a chord from its lowest note).
std::map<unsigned, std::vector<NoteOn>> onsetsByChannel(const MIDI& song) {
    std::map<unsigned, std::vector<NoteOn>> out;
    for (const NoteOn& n : smftest::soundingNotes(song.events)) out[n.channel].push_back(n);
    for (auto& channel : out) {
        std::stable_sort(channel.second.begin(), channel.second.end(), byTickAndPitch);
    }
    return out;
}

std::vector<unsigned> pitchesOf(const std::vector<NoteOn>& onsets) {
    std::vector<unsigned> out;
    for (const NoteOn& o : onsets) out.push_back(o.pitch);
    return out;
}

// Length of the longest common subsequence of two pitch sequences.
size_t commonNotes(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    std::vector<size_t> row(b.size() + 1, 0);
    for (unsigned x : a) {
        size_t diagonal = 0;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = x == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// What the reference holds of a tune, and how the reader's notes compare with it.
struct Expectation {
    const char* id;
    // Reference channels holding the tune's own notes, in voice order; the
    // others carry abc2midi's accompaniment (guitar-chord bass and chords,
    // %%MIDI drum patterns, drones), which this reader does not make.
    std::vector<unsigned> voices;
    // The voice channels are merged by onset (abc2midi spreads chords over
    // channels for %%MIDI makechordchannels) instead of put one after another.
    bool mergeVoices;
    // The reader's notes that have no partner in the reference, in order.
    size_t unmatched;
    // The reference's notes that have no partner in the reader's: mostly the
    // second time through repeats.
    size_t missing;
    // Same onsets too, in the reference's division and from its first note.
    bool sameOnsets;
    const char* why;
};

// Reasons, as the reader reads the notation:
//  V:   a V: field declares a voice but does not switch to it (only a "[V:x]"
//       line prefix does), so the voices play one after another on channel 1.
//  rep  repeats and endings are read in written order, not played twice.
//  tie  tied notes stay two notes.
//  nat  a natural sign applies to its own note only, not to the rest of the bar.
//  key  keys take tonic and mode only: the explicit accidentals of "K: Dphr ^F"
//       and "K: C^f^c^a" and the bagpipe key "K:HP" give no sharps.
//  mic  microtone accidentals (_/e, ^/c, _22/100E) are plain flats and sharps,
//       and double sharps and flats single ones.
//  oct  a run of octave marks counts once (G,, sounds as G,).
//  trl  abc2midi plays a trill (T) as a run of notes; here it is one note.
//  cho  a length behind a chord's bracket ([CEG]2) is passed over.
//  unit an M: field sets the unit length to its beat, also after an L: field.
const Expectation expectations[] = {
    {"araber.X47", {0}, false, 26, 76, false, "key (every F of Dphr ^F), tie, rep"},
    {"baym_rebin.X63", {0, 9}, false, 171, 581, false, "key (^f^c^a), oct (drum voice), tie, rep"},
    {"boys.X3", {0, 9}, false, 0, 163, false, "V: (tune, then drum voice), rep"},
    {"coleraine.X8", {0, 9}, false, 93, 459, false, "V:, oct (every drum note), tie, rep"},
    {"daramud.X1", {0}, false, 9, 9, false, "mic (the nine _/E notes), unit (M: after L:)"},
    {"demo.X1", {0}, false, 0, 94, false, "rep"},
    {"demo.X2", {0}, false, 3, 116, false, "nat (=F then F F), rep"},
    {"demo.X3", {0}, false, 2, 36, false, "tie, rep"},
    {"demo.X4", {0, 1, 2, 3}, false, 0, 0, false, "V: (four voices in turn)"},
    {"demo.X5", {0}, false, 0, 98, false, "parts P:(AB)3 and repeats read once"},
    {"demo.X6", {0}, false, 0, 127, false, "rep"},
    {"demo.X7", {0}, false, 9, 126, false, "key (HP), rep"},
    {"demo.X8", {0}, false, 3, 0, false, "tie"},
    {"demo.X9", {0}, false, 9, 9, false, "mic, unit"},
    {"demo.X10", {0}, false, 1, 91, false, "nat (=g then g), rep"},
    {"demo.X11", {0, 1, 2, 3}, false, 0, 0, false, "V:"},
    {"demo.X12", {0, 9}, false, 55, 55, false, "V:, oct (every drum note)"},
    {"dergasn.X145", {0}, false, 5, 143, false, "tie, trl, rep"},
    {"detune.X1", {0}, false, 0, 0, true, ""},
    {"detune.X2", {0, 1, 2}, true, 0, 0, false, "cho"},
    {"drums.X1", {}, false, 0, 0, true, "rests only: the notes are a %%MIDI drum pattern"},
    {"temperament.X1", {0, 1, 2, 3}, true, 2, 2, false, "mic (_22/100E), cho"},
    {"temperament.X2", {0, 1, 2, 3, 4}, true, 21, 20, false, "mic, cho, voice overlay (&)"},
};

class AbcCorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        abcDir = corpustest::folder("abc");
        refDir = corpustest::folder("abc-ref");
        if (abcDir.empty() || refDir.empty()) GTEST_SKIP() << "no ABC corpus";
        dir = testutil::makeTempDir("quorin-abc-corpus");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!dir.empty()) testutil::removeTree(dir);
    }

    std::vector<Tune> allTunes() const {
        std::vector<Tune> tunes;
        for (const std::string& file : corpustest::files("abc", {".abc"})) {
            for (Tune& t : tunesOf(file)) tunes.push_back(std::move(t));
        }
        return tunes;
    }

    std::string abcDir;
    std::string refDir;
    std::string dir;
};

TEST_F(AbcCorpusTest, EveryFileLoadsWhole) {
    std::vector<std::string> files = corpustest::files("abc", {".abc"});
    EXPECT_FALSE(files.empty());
    for (const std::string& name : files) {
        MIDI song(name.c_str());
        std::string error;
        EXPECT_GE(formats::readAbcFile(&song, name.c_str(), 0, &error), 1) << name << " " << error;
    }
}

TEST_F(AbcCorpusTest, EveryTuneLoadsAndFollowsItsReference) {
    std::vector<Tune> tunes = allTunes();
    ASSERT_EQ(tunes.size(), sizeof expectations / sizeof expectations[0]);
    for (const Tune& tune : tunes) {
        SCOPED_TRACE(tune.id);
        const Expectation* expected = nullptr;
        for (const Expectation& e : expectations) {
            if (tune.id == e.id) expected = &e;
        }
        ASSERT_NE(expected, nullptr);

        std::string file = dir + "/" + tune.id + ".abc";
        testutil::writeFile(file, tune.text);
        MIDI ours(file.c_str());
        std::string error;
        ASSERT_GE(formats::readAbcFile(&ours, file.c_str(), 0, &error), 1) << error;
        std::string refFile = refDir + "/" + tune.id + ".mid";
        MIDI reference(refFile.c_str());
        ASSERT_GE(formats::readMidiFile(&reference, refFile.c_str(), 0, &error), 0) << error;

        // No corpus tune has "[V:x]" prefixes, so all its notes are on channel 1.
        std::map<unsigned, std::vector<NoteOn>> mine = onsetsByChannel(ours);
        EXPECT_LE(mine.size(), 1u);
        std::vector<NoteOn> got = mine[0];
        std::map<unsigned, std::vector<NoteOn>> theirs = onsetsByChannel(reference);
        std::vector<NoteOn> want;
        for (unsigned channel : expected->voices) {
            want.insert(want.end(), theirs[channel].begin(), theirs[channel].end());
        }
        if (expected->mergeVoices) std::stable_sort(want.begin(), want.end(), byTickAndPitch);

        std::vector<unsigned> gotPitches = pitchesOf(got);
        std::vector<unsigned> wantPitches = pitchesOf(want);
        EXPECT_EQ(got.size() - commonNotes(gotPitches, wantPitches), expected->unmatched)
            << expected->why;
        EXPECT_EQ(want.size() - commonNotes(gotPitches, wantPitches), expected->missing)
            << expected->why;
        if (expected->unmatched == 0 && got.size() == want.size()) {
            EXPECT_EQ(gotPitches, wantPitches) << expected->why;
        }
        if (expected->sameOnsets) {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(
                    (got[i].tick - got[0].tick) * static_cast<unsigned long>(reference.division),
                    (want[i].tick - want[0].tick) * static_cast<unsigned long>(ours.division))
                    << "note " << i;
            }
        }
    }
}

}  // namespace
