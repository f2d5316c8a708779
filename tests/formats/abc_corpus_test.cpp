// The ABC tunes of the corpus against the reference MIDI files that abc2midi
// made of them: per tune, the note F1 score (onset and pitch) of what this
// reader plays. Precision counts the played notes found in the reference;
// recall runs over the reference's notes of the voices the tune writes. The
// references add accompaniment that this reader does not make (bass and
// chords of the guitar-chord symbols, %%MIDI drum patterns, drones); their
// tracks are left out of recall.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abcreader.h"
#include "tests/common/test_util.h"
#include "tests/formats/abc_reference.h"
#include "tests/formats/corpus.h"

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

// Played notes per channel, in beats.
std::map<unsigned, std::vector<abcref::Onset>> playedByChannel(const MIDI& song) {
    std::map<unsigned, std::vector<abcref::Onset>> out;
    const double division = song.division;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if ((midiUtils::getType(l) & 0xf0u) != 0x90 || midiUtils::getVelocity(l) == 0) continue;
        out[midiUtils::getChannel(l)].push_back(
            {static_cast<double>(midiUtils::getTimestamp(l)) / division, midiUtils::getNote(l)});
    }
    return out;
}

// Notes count as the same when they start within a 64th note of each other:
// the references start most notes one tick late.
const double TOLERANCE = 1.0 / 16;

struct Expectation {
    const char* id;
    // For each voice (channel 1, 2, ... in the order the tune declares them)
    // the reference tracks that hold its notes.
    std::vector<std::vector<size_t>> voices;
    double minF1;
    const char* why;  // why a tune stays below 0.95
};

// Reasons outside what this reader plays as standard ABC; a tune that stays
// below 0.95 for one of them keeps a floor near its score instead.
//  swing  R:hornpipe: abc2midi swings the tune (A>B as 2:1, even eighths
//         unevenly); here the notes sound as written.
//  grace  abc2midi gives grace notes a share of the next note's time and
//         starts that note late; here grace notes take no time.
//  trill  abc2midi plays a trill (T) as a run of notes; here it is one note.
//  parts  P:(AB)3 orders the parts; here they play once in written order.
//  key    abc2midi refuses the key "C^f^c^a" (no blank before the
//         accidentals) and plays F, C and A natural; here they are sharp.
//  spread abc2midi starts the notes of a chord one after another for
//         %%MIDI makechordchannels and chordattack; here they start together.
//  tuning %%MIDI temperamentequal maps the notes to other keys in abc2midi.
const Expectation expectations[] = {
    {"araber.X47", {{1}}, 0.95, ""},
    {"baym_rebin.X63", {{1}, {3}}, 0.91, "key"},
    {"boys.X3", {{1}, {2}}, 0.95, ""},
    {"coleraine.X8", {{1}, {4}}, 0.95, ""},
    {"daramud.X1", {{0}}, 0.79, "grace"},
    {"demo.X1", {{0}}, 0.95, ""},
    {"demo.X2", {{0}}, 0.68, "swing"},
    {"demo.X3", {{0}}, 0.95, ""},
    {"demo.X4", {{1}, {2}, {3}, {4}}, 0.95, ""},
    {"demo.X5", {{1}}, 0.48, "parts"},
    {"demo.X6", {{1}}, 0.62, "swing"},
    {"demo.X7", {{1}}, 0.30, "grace"},
    {"demo.X8", {{1}}, 0.95, ""},
    {"demo.X9", {{0}}, 0.79, "grace"},
    {"demo.X10", {{1}}, 0.95, ""},
    {"demo.X11", {{1}, {2}, {3}, {4}}, 0.95, ""},
    {"demo.X12", {{1}, {3}}, 0.53, "swing, spread (drum chords)"},
    {"dergasn.X145", {{1}}, 0.88, "trill"},
    {"detune.X1", {{0}}, 0.95, ""},
    {"detune.X2", {{0}}, 0.95, ""},
    {"drums.X1", {{1}}, 0.95, "rests only: the notes are a %%MIDI drum pattern"},
    {"temperament.X1", {{1}}, 0.83, "spread"},
    {"temperament.X2", {{1, 2}}, 0.73, "tuning"},
};

class AbcCorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (corpustest::folder("abc").empty() || corpustest::folder("abc-ref").empty()) {
            GTEST_SKIP() << "no ABC corpus";
        }
        dir = testutil::makeTempDir("quorin-abc-corpus");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!dir.empty()) testutil::removeTree(dir);
    }

    std::string dir;
};

size_t noteCount(const MIDI& song) {
    size_t n = 0;
    for (const auto& channel : playedByChannel(song)) n += channel.second.size();
    return n;
}

// A file plays its tunes one after another: the notes of each, none before
// the end of the tune before it.
TEST_F(AbcCorpusTest, EveryFilePlaysItsTunesInTurn) {
    std::vector<std::string> files = corpustest::files("abc", {".abc"});
    EXPECT_FALSE(files.empty());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        MIDI whole(name.c_str());
        std::string error;
        ASSERT_GE(formats::readAbcFile(&whole, name.c_str(), 0, &error), 1) << error;
        size_t expected = 0;
        unsigned long length = 0;
        for (const Tune& tune : tunesOf(name)) {
            std::string file = dir + "/" + tune.id + ".abc";
            testutil::writeFile(file, tune.text);
            MIDI one(file.c_str());
            ASSERT_GE(formats::readAbcFile(&one, file.c_str(), 0, &error), 1) << error;
            expected += noteCount(one);
            length += midiUtils::getTimestamp(one.events->get_end()->content);
        }
        EXPECT_EQ(noteCount(whole), expected);
        EXPECT_GE(midiUtils::getTimestamp(whole.events->get_end()->content), length);
    }
}

TEST_F(AbcCorpusTest, EveryTunePlaysItsReference) {
    std::vector<Tune> tunes;
    for (const std::string& file : corpustest::files("abc", {".abc"})) {
        for (Tune& t : tunesOf(file)) tunes.push_back(std::move(t));
    }
    ASSERT_EQ(tunes.size(), sizeof expectations / sizeof expectations[0]);
    const std::string refDir = corpustest::folder("abc-ref");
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
        std::vector<std::vector<abcref::Onset>> reference =
            abcref::tracks(refDir + "/" + tune.id + ".mid");
        ASSERT_FALSE(reference.empty());

        std::map<unsigned, std::vector<abcref::Onset>> played = playedByChannel(ours);
        abcref::Score total;
        for (unsigned channel = 0; channel < 16; ++channel) {
            std::vector<abcref::Onset> want;
            if (channel < expected->voices.size()) {
                for (size_t track : expected->voices[channel]) {
                    ASSERT_LT(track, reference.size());
                    want.insert(want.end(), reference[track].begin(), reference[track].end());
                }
            }
            abcref::Score s = abcref::score(played[channel], want, TOLERANCE);
            total.played += s.played;
            total.reference += s.reference;
            total.matched += s.matched;
        }
        const double precision =
            total.played == 0 ? 1.0 : static_cast<double>(total.matched) / total.played;
        const double recall =
            total.reference == 0 ? 1.0 : static_cast<double>(total.matched) / total.reference;
        std::printf("[ corpus   ] %-15s F1 %.3f  precision %.3f  recall %.3f\n", tune.id.c_str(),
                    total.f1(), precision, recall);
        EXPECT_GE(total.f1(), expected->minF1) << expected->why;
    }
}

}  // namespace
