// The MusicXML scores of the corpus against the MIDI files their engraver wrote
// from them (<name>.ref.mid): the notes the import plays (channel, pitch and
// onset) are matched with the reference's notes, and each score must reach an
// F1 score (of precision and recall) of at least 0.95, or the floor its table
// row names with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "formats/smf_server.h"
#include "platform/notifier.h"
#include "tests/common/test_util.h"
#include "tests/formats/corpus.h"
#include "tests/formats/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Score {
    const char* name;
    double minF1;
    const char* reason;  // why the floor is below 0.95; empty when it is not
};

const double kGoal = 0.95;

const Score kScores[] = {
    // Where two voices of a part hold the same pitch at once, the reference
    // plays it once; the import plays both notes (precision 0.97).
    {"02-ChordOfCMajor", kGoal, ""},
    {"03-SkipToMyLoo", kGoal, ""},
    {"04-FrereJacques", kGoal, ""},
    {"07-AmazingGrace", kGoal, ""},
};

// Onsets closer than this (in ticks of 240 per quarter) are the same onset:
// durations of 32 or 96 divisions per quarter do not fall on whole ticks.
const long kTolerance = 4;

// Channel and pitch of a sounding note.
using Key = std::pair<unsigned, unsigned>;

// Onsets of the sounding notes per channel and pitch, at 240 ticks per quarter.
std::map<Key, std::vector<long>> onsets(const MIDI& song) {
    std::map<Key, std::vector<long>> out;
    const double scale = 240.0 / song.division;
    for (const smftest::NoteOn& n : smftest::soundingNotes(song.events)) {
        out[{n.channel, n.pitch}].push_back(std::lround(n.tick * scale));
    }
    return out;
}

struct Match {
    size_t ours = 0;
    size_t reference = 0;
    size_t matched = 0;
    double precision() const { return ours == 0 ? 0 : static_cast<double>(matched) / ours; }
    double recall() const { return reference == 0 ? 0 : static_cast<double>(matched) / reference; }
    double f1() const {
        const double p = precision(), r = recall();
        return p + r == 0 ? 0 : 2 * p * r / (p + r);
    }
};

// Each reference note takes the earliest unmatched note of ours of the same
// channel and pitch within the tolerance (both lists are in onset order).
Match match(const MIDI& ours, const MIDI& reference) {
    Match m;
    const auto got = onsets(ours);
    const auto want = onsets(reference);
    for (const auto& entry : got) m.ours += entry.second.size();
    for (const auto& [key, wanted] : want) {
        m.reference += wanted.size();
        const auto it = got.find(key);
        if (it == got.end()) continue;
        std::vector<bool> used(it->second.size(), false);
        size_t from = 0;
        for (long tick : wanted) {
            while (from < it->second.size() && it->second[from] < tick - kTolerance) from++;
            for (size_t i = from; i < it->second.size() && it->second[i] <= tick + kTolerance;
                 i++) {
                if (!used[i]) {
                    used[i] = true;
                    m.matched++;
                    break;
                }
            }
        }
    }
    return m;
}

// Tempo events as beats per minute, with their ticks at 240 per quarter.
std::vector<std::pair<long, double>> temposOf(const MIDI& song) {
    std::vector<std::pair<long, double>> out;
    const double scale = 240.0 / song.division;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if (std::strlen(l) < 42 || std::strncmp(l + 30, "ff5103", 6) != 0) continue;
        const double micros = static_cast<double>(std::stoul(std::string(l + 36, 6), nullptr, 16));
        out.push_back({std::lround(midiUtils::getTimestamp(l) * scale), 60000000.0 / micros});
    }
    return out;
}

class MusicXmlCorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setMessageSink(
            [this](const std::string& text, const std::string&) { boxes.push_back(text); });
    }
    void TearDown() override { platform::setMessageSink(nullptr); }
    std::vector<std::string> boxes;
};

TEST_F(MusicXmlCorpusTest, ScoresPlayTheNotesOfTheirReference) {
    const std::string dir = corpustest::folder("musicxml");
    if (dir.empty()) GTEST_SKIP() << "no corpus folder musicxml";
    for (const Score& score : kScores) {
        SCOPED_TRACE(score.name);
        const std::string xml = dir + "/" + score.name + ".musicxml";
        const std::string mid = dir + "/" + score.name + ".ref.mid";
        if (!fs::exists(xml) || !fs::exists(mid)) {
            ADD_FAILURE() << "missing " << xml << " or " << mid;
            continue;
        }
        MIDI ref(mid.c_str());
        std::string reply;
        ASSERT_EQ(formats::readMidiFile(&ref, mid.c_str(), 0, &reply), 1) << reply;

        MIDI ours(xml.c_str());
        MidiReader reader(xml.c_str(), &ours);
        const int result = MusicXmlReader(&reader).importMusicXML(xml.c_str());
        ASSERT_GT(result, 0);
        EXPECT_EQ(static_cast<unsigned>(result), reader.evCount);
        EXPECT_TRUE(boxes.empty());

        // Tempo marks: the same tempos at the same places (the reference rounds
        // the microseconds, the import truncates them).
        const auto refTempos = temposOf(ref);
        const auto ourTempos = temposOf(ours);
        ASSERT_EQ(ourTempos.size(), refTempos.size());
        for (size_t i = 0; i < refTempos.size(); i++) {
            EXPECT_EQ(ourTempos[i].first, refTempos[i].first);
            EXPECT_NEAR(ourTempos[i].second, refTempos[i].second, 0.01);
        }

        const Match m = match(ours, ref);
        std::printf("%-18s notes %5zu reference %5zu matched %5zu  P %.3f  R %.3f  F1 %.3f\n",
                    score.name, m.ours, m.reference, m.matched, m.precision(), m.recall(), m.f1());
        if (score.minF1 < kGoal) {
            EXPECT_STRNE(score.reason, "");
        }
        EXPECT_GE(m.f1(), score.minF1)
            << "precision " << m.precision() << ", recall " << m.recall();
    }
}

// The sounding notes as channel, pitch and tick, sorted.
std::vector<std::tuple<unsigned, unsigned, unsigned long>> sortedNotes(const MIDI& song) {
    std::vector<std::tuple<unsigned, unsigned, unsigned long>> out;
    for (const smftest::NoteOn& n : smftest::soundingNotes(song.events)) {
        out.emplace_back(n.channel, n.pitch, n.tick);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A real score cut short, as a broken download leaves it, sent to the MUSICXML
// row: with notes before the cut it loads them and says that it ends early;
// without, it is refused and the song loaded before stays. Never a silent
// "OK", never an empty song in place of the loaded one.
TEST_F(MusicXmlCorpusTest, AScoreCutShortSaysSoOrKeepsTheLoadedSong) {
    const std::string dir = corpustest::folder("musicxml");
    if (dir.empty()) GTEST_SKIP() << "no corpus folder musicxml";
    const std::string source = dir + "/02-ChordOfCMajor.musicxml";
    if (!fs::exists(source)) GTEST_SKIP() << "missing " << source;
    const std::string whole = testutil::readFile(source);
    const std::string tmp = testutil::makeTempDir("quorin-xmlcut");
    ASSERT_FALSE(tmp.empty());
    smftest::ServerRun srv;

    // The whole score loads in silence.
    ASSERT_EQ(srv.run("MUSICXML=" + source).size(), 2u);
    EXPECT_TRUE(boxes.empty());
    const auto all = sortedNotes(*srv.server.pMidi);
    ASSERT_FALSE(all.empty());

    const size_t middle = whole.size() / 2;
    struct Cut {
        const char* name;
        size_t length;
        bool loads;
    };
    std::vector<Cut> cuts = {
        {"inside a note", whole.find("<pitch>", middle) + 4, true},
        {"between measures", whole.find("</measure>", middle) + 10, true},
        {"inside the root's end tag", whole.rfind('>'), true},
        {"in the header", whole.find("<part-list>") + 5, false},
        {"13 bytes", 13, false},
    };
    // And cuts all over the file behind the declaration's start.
    for (size_t length = 13; length < whole.size(); length += whole.size() / 61 + 1) {
        cuts.push_back({"", length, length > whole.find("</note>")});
    }
    const std::string file = tmp + "/cut.musicxml";
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.length));
        testutil::writeFile(file, whole.substr(0, c.length));
        MIDI* before = srv.server.pMidi;
        const std::vector<std::string> bars = srv.run("NOBARS");
        boxes.clear();
        const std::vector<std::string> replies = srv.run("MUSICXML=" + file);
        if (!c.loads) {
            EXPECT_EQ(replies,
                      std::vector<std::string>{"ERROR=Could not import the MusicXML file=" + file});
            EXPECT_EQ(boxes, std::vector<std::string>{"Exception: MidiReader cannot read file. "
                                                      "the file ends early -9"});
            EXPECT_EQ(srv.server.pMidi, before);
            EXPECT_EQ(srv.run("NOBARS"), bars);
            continue;
        }
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[0], "OK=MusicXml=" + file);
        EXPECT_EQ(replies[1].compare(0, 16, "OK=ChannelsUsed="), 0);
        EXPECT_EQ(replies[2], "OK=Warning=the file ends early: " + file);
        EXPECT_TRUE(boxes.empty());
        // The notes read before the cut, each one of the whole score's.
        const auto got = sortedNotes(*srv.server.pMidi);
        EXPECT_FALSE(got.empty());
        EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
        if (c.length == whole.rfind('>')) {
            EXPECT_EQ(got, all);
        }
    }
    testutil::removeTree(tmp);
}

}  // namespace
