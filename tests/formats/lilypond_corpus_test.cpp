// The Lilypond exports of every song of the corpus, compiled and played back
// by the real lilypond. It runs for minutes, so it is left out of the suite;
// run it with
//   formats_tests --gtest_also_run_disabled_tests --gtest_filter='LilypondCorpus*'
// It prints per song and in total the notes that sound alone in their channel
// and come back an eighth or more short, the exports that do not compile and
// the failed bar checks. LILYPOND_CORPUS_SONGS=text keeps the songs whose path
// holds the text; LILYPOND_CORPUS_KEEP=folder keeps the files made there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/abcreader.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "formats/smf_server.h"
#include "tests/formats/corpus.h"
#include "tests/formats/lilypond_fixture.h"

namespace {

using lilytest::kQuarter;
using lilytest::Played;

// Loads a corpus file by its kind; false when it cannot be read.
bool load(MIDI* song, const std::string& file) {
    std::string error;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".abc") == 0) {
        return formats::readAbcFile(song, file.c_str(), 0, &error) >= 1;
    }
    if (file.size() > 9 && file.compare(file.size() - 9, 9, ".musicxml") == 0) {
        MidiReader reader(file.c_str(), song);
        return MusicXmlReader(&reader).importMusicXML(file.c_str()) > 0;
    }
    return formats::readMidiFile(song, file.c_str(), 0, &error) >= 0;
}

// The channels of the song with notes, in the order of their staves.
std::vector<unsigned> staffChannels(const std::vector<Played>& notes) {
    bool used[16] = {};
    for (const Played& n : notes) used[n.channel & 15] = true;
    std::vector<unsigned> out;
    for (unsigned c = 0; c < 16; ++c) {
        if (used[c]) out.push_back(c);
    }
    return out;
}

unsigned long distanceOf(const Played& a, const Played& b) {
    return a.start > b.start ? a.start - b.start : b.start - a.start;
}

// Lengths in quarters, as "3 1/2".
std::string quarters(unsigned long length) {
    const unsigned long eighths = (length + kQuarter / 4) / (kQuarter / 2);
    std::string text = std::to_string(eighths / 2);
    if (eighths % 2 != 0) text += " 1/2";
    return text;
}

struct SongResult {
    std::string name;
    size_t lone = 0;
    size_t shortNotes = 0;
    size_t moved = 0;
    bool compiled = false;
    size_t failedBarChecks = 0;
    std::string examples;
};

// Notes shown per song and kind of finding.
constexpr size_t kExamples = 3;

std::string describe(const Played& n) {
    return "{channel " + std::to_string(n.channel) + " quarter " +
           std::to_string(n.start / kQuarter) + "+" + std::to_string(n.start % kQuarter) +
           "/1920 pitch " + std::to_string(n.pitch) + " length " + std::to_string(n.length) + "}";
}

// Counts the lone notes of a song that lilypond played an eighth or more
// short, and those it played a quarter or more away from their start (a
// staff is one voice: overlapping notes before them push them later); cuts
// counts the short ones by their lengths.
void tally(const std::vector<Played>& notes, const std::vector<Played>& lone,
           const std::vector<Played>& heard, SongResult* r,
           std::map<std::pair<std::string, std::string>, size_t>* cuts) {
    // Lilypond gives each staff a channel of its own, in staff order. The
    // notes of one channel and pitch are paired in turn with the ones
    // lilypond played (the export writes each note that a value holds);
    // where their numbers differ, by the nearest start.
    const std::vector<unsigned> staves = staffChannels(notes);
    std::map<std::pair<unsigned, unsigned>, std::vector<const Played*>> ours, theirs;
    for (const Played& n : notes) {
        unsigned kind = 0;
        if (midiUtils::getDuration(n.length, kQuarter, &kind) != 0) {
            ours[{n.channel, n.pitch}].push_back(&n);
        }
    }
    for (const Played& p : heard) {
        // Lilypond leaves out channel 10, the drums.
        const unsigned staff = p.channel > 9 ? p.channel - 1 : p.channel;
        if (staff < staves.size()) theirs[{staves[staff], p.pitch}].push_back(&p);
    }
    for (const Played& n : lone) {
        const std::vector<const Played*>& mine = ours[{n.channel, n.pitch}];
        const std::vector<const Played*>& heardOnes = theirs[{n.channel, n.pitch}];
        const Played* best = nullptr;
        const auto at =
            std::find_if(mine.begin(), mine.end(), [&n](const Played* m) { return *m == n; });
        unsigned long bestDistance = kQuarter;
        if (mine.size() == heardOnes.size() && at != mine.end()) {
            best = heardOnes[static_cast<size_t>(at - mine.begin())];
            if (distanceOf(*best, n) >= bestDistance) best = nullptr;
        }
        for (const Played* p : best == nullptr ? heardOnes : std::vector<const Played*>()) {
            const unsigned long distance = distanceOf(*p, n);
            if (distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
        if (best == nullptr) {
            if (n.length < kQuarter / 2) continue;
            if (r->moved++ < kExamples) r->examples += "  moved " + describe(n) + "\n";
        } else if (best->length + kQuarter / 2 <= n.length) {
            if (r->shortNotes++ < kExamples) {
                r->examples += "  short " + describe(n) + " played " + describe(*best) + "\n";
            }
            (*cuts)[{quarters(n.length), quarters(best->length)}]++;
        }
    }
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class LilypondCorpus : public lilytest::LilypondTest {};

TEST_F(LilypondCorpus, DISABLED_LoneNotesKeepTheirLengths) {
    if (!haveLilypond()) GTEST_SKIP() << "no lilypond";
    std::vector<std::string> files;
    for (const char* sub : {"midi", "abc-ref", "musicxml"}) {
        for (std::string& f : corpustest::files(sub, {".mid"})) files.push_back(f);
    }
    for (std::string& f : corpustest::files("abc", {".abc"})) files.push_back(f);
    for (std::string& f : corpustest::files("musicxml", {".musicxml"})) files.push_back(f);
    if (const char* only = std::getenv("LILYPOND_CORPUS_SONGS")) {
        files.erase(std::remove_if(
                        files.begin(), files.end(),
                        [only](const std::string& f) { return f.find(only) == std::string::npos; }),
                    files.end());
    }
    if (files.empty()) GTEST_SKIP() << "no corpus";

    std::vector<std::vector<Played>> songNotes, lone;
    std::vector<std::string> sources;
    for (const std::string& file : files) {
        MIDI song(file.c_str());
        if (!load(&song, file)) {
            ADD_FAILURE() << "cannot load " << file;
            continue;
        }
        const std::string name = "s" + std::to_string(sources.size()) + ".ly";
        MidiWriter writer(&song);
        ASSERT_EQ(writer.writeLilypond(path(name).c_str()), 0) << file;
        sources.push_back(file);
        songNotes.push_back(lilytest::notesOf(song));
        lone.push_back(lilytest::loneNotes(song, 0));
    }

    // Three lilypond runs at a time, one per song with its own log.
    std::vector<std::pair<bool, std::string>> runs(sources.size());
    for (size_t first = 0; first < sources.size(); first += 3) {
        std::vector<std::future<void>> batch;
        for (size_t i = first; i < first + 3 && i < sources.size(); ++i) {
            const std::string name = "s" + std::to_string(i) + ".ly";
            const std::string songFiles = " '" + path(name) + "'" + playing(name);
            batch.push_back(std::async(std::launch::async, [this, i, songFiles, &runs] {
                runs[i].first =
                    compiles(songFiles, &runs[i].second, "s" + std::to_string(i) + ".log");
            }));
        }
        for (auto& f : batch) f.get();
    }

    std::vector<SongResult> results;
    std::map<std::pair<std::string, std::string>, size_t> cuts;
    for (size_t i = 0; i < sources.size(); ++i) {
        SongResult r;
        r.name = sources[i].substr(sources[i].rfind('/', sources[i].rfind('/') - 1) + 1);
        r.compiled = runs[i].first;
        r.failedBarChecks = count(runs[i].second, "barcheck failed");
        r.lone = lone[i].size();
        // A song without notes has nothing to play.
        const std::vector<Played> heard = r.compiled && !songNotes[i].empty()
                                              ? played("s" + std::to_string(i) + ".ly")
                                              : std::vector<Played>();
        tally(songNotes[i], lone[i], heard, &r, &cuts);
        results.push_back(r);
    }

    if (const char* keep = std::getenv("LILYPOND_CORPUS_KEEP")) {
        const std::string copy = "cp -r '" + dir + "/.' '" + keep + "'";
        EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
    }

    SongResult total;
    size_t songsWithShort = 0;
    size_t compiled = 0;
    for (const SongResult& r : results) {
        std::printf("%-34s lone %5zu short %4zu moved %3zu %s bar checks failed %zu\n",
                    r.name.c_str(), r.lone, r.shortNotes, r.moved,
                    r.compiled ? "compiles" : "FAILS   ", r.failedBarChecks);
        std::printf("%s", r.examples.c_str());
        total.lone += r.lone;
        total.shortNotes += r.shortNotes;
        total.moved += r.moved;
        total.failedBarChecks += r.failedBarChecks;
        songsWithShort += r.shortNotes > 0;
        compiled += r.compiled;
        EXPECT_TRUE(r.compiled) << r.name << "\n" << runs[&r - results.data()].second;
    }
    for (const auto& cut : cuts) {
        std::printf("  %s -> %s quarters: %zu\n", cut.first.first.c_str(), cut.first.second.c_str(),
                    cut.second);
    }
    EXPECT_EQ(total.failedBarChecks, 0u);
    EXPECT_EQ(total.shortNotes, 0u);
    std::printf(
        "%zu songs, %zu compile (%zu files with their players), %zu failed bar checks; "
        "%zu lone notes, %zu an eighth or more short in %zu songs, %zu moved\n",
        results.size(), compiled, 2 * compiled, total.failedBarChecks, total.lone, total.shortNotes,
        songsWithShort, total.moved);
}

}  // namespace
