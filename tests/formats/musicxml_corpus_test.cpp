// The MusicXML scores of the corpus against the MIDI files their engraver wrote
// from them (<name>.ref.mid): per channel, the notes' pitches in onset order.
//
// The import interprets no voices, backups, ties or unpitched notes, and lines
// up notes of one bar by their x position across parts. So each channel is
// compared as far as those rules allow, and the table says why:
// - Exact: single-voice parts without ties whose notes no other part displaces:
//   the same notes in the same order, onsets within a few ticks (durations of
//   32 or 96 divisions per quarter are cut to whole ticks of 240 per quarter).
// - Tied: ties only; a tied note is played as its written notes, so the
//   reference's notes appear in order among ours, at their own onsets.
// - Voices: a second voice after a backup is played after the first, and a
//   misplaced note registers its x position for the parts that follow, so
//   onsets move; the pitches played are still the score's own.
// - Percussion: unpitched notes carry no step, so every note plays the
//   default pitch 98 (50 in octave 4) instead of its drum sound.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "formats/smf_server.h"
#include "platform/notifier.h"
#include "tests/formats/corpus.h"
#include "tests/formats/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

enum Mode { EXACT, TIED, VOICES, PERCUSSION };

struct Note {
    long tick;  // at 240 ticks per quarter
    unsigned pitch;
};

struct Score {
    const char* name;
    std::map<unsigned, Mode> channels;  // 0-based channel index
};

const Score kScores[] = {
    // P1 (channel 4) plays a second voice in its last bar, so the bar after it
    // starts late for every part: P3 (channel 14) differs in its last note.
    {"02-ChordOfCMajor", {{3, VOICES}, {9, PERCUSSION}, {13, VOICES}, {14, VOICES}, {15, EXACT}}},
    // P9 and P10 (channels 15, 16) are single-voice, but their notes meet x
    // positions that the voices of P3, P5 and P7 registered at other ticks.
    {"03-SkipToMyLoo",
     {{2, EXACT},
      {3, EXACT},
      {7, VOICES},
      {9, PERCUSSION},
      {10, VOICES},
      {11, EXACT},
      {12, VOICES},
      {13, EXACT},
      {14, VOICES},
      {15, VOICES}}},
    {"04-FrereJacques", {{2, EXACT}, {3, EXACT}, {9, PERCUSSION}, {15, VOICES}}},
    // Two tempo marks; the voices and triplets of the drum part P3 move the
    // notes of P5 and P6 (channels 13, 14) although they are single-voice.
    {"07-AmazingGrace",
     {{2, TIED},
      {3, TIED},
      {9, PERCUSSION},
      {11, VOICES},
      {12, VOICES},
      {13, VOICES},
      {14, VOICES},
      {15, EXACT}}},
};

const long kTolerance = 4;

// Sounding notes per channel in list order, ticks scaled to 240 per quarter.
std::map<unsigned, std::vector<Note>> notesOf(const MIDI& song) {
    std::map<unsigned, std::vector<Note>> out;
    const double scale = 240.0 / song.division;
    for (const smftest::NoteOn& n : smftest::soundingNotes(song.events)) {
        out[n.channel].push_back({static_cast<long>(n.tick * scale + 0.5), n.pitch});
    }
    return out;
}

// Tempo events as beats per minute, with their ticks at 240 per quarter.
std::vector<std::pair<long, double>> temposOf(const MIDI& song) {
    std::vector<std::pair<long, double>> out;
    const double scale = 240.0 / song.division;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if (std::strlen(l) < 42 || std::strncmp(l + 30, "ff5103", 6) != 0) continue;
        const double micros = static_cast<double>(std::stoul(std::string(l + 36, 6), nullptr, 16));
        out.push_back(
            {static_cast<long>(midiUtils::getTimestamp(l) * scale + 0.5), 60000000.0 / micros});
    }
    return out;
}

bool near(const Note& a, const Note& b) {
    return a.pitch == b.pitch && a.tick - b.tick <= kTolerance && b.tick - a.tick <= kTolerance;
}

std::set<unsigned> pitches(const std::vector<Note>& notes) {
    std::set<unsigned> out;
    for (const Note& n : notes) out.insert(n.pitch);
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

TEST_F(MusicXmlCorpusTest, ScoresPlayTheNotesOfTheirReferenceAsFarAsTheImportReadsThem) {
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

        const auto refNotes = notesOf(ref);
        const auto ourNotes = notesOf(ours);
        std::set<unsigned> refChannels, ourChannels, tableChannels;
        for (const auto& entry : refNotes) refChannels.insert(entry.first);
        for (const auto& entry : ourNotes) ourChannels.insert(entry.first);
        for (const auto& entry : score.channels) tableChannels.insert(entry.first);
        EXPECT_EQ(ourChannels, refChannels);
        EXPECT_EQ(tableChannels, refChannels);

        for (const auto& [channel, mode] : score.channels) {
            SCOPED_TRACE("channel index " + std::to_string(channel));
            if (!refNotes.count(channel) || !ourNotes.count(channel)) continue;
            const std::vector<Note>& want = refNotes.at(channel);
            const std::vector<Note>& got = ourNotes.at(channel);
            // Tied notes and split voices are never merged: never fewer notes.
            EXPECT_GE(got.size(), want.size());
            switch (mode) {
                case EXACT: {
                    ASSERT_EQ(got.size(), want.size());
                    for (size_t i = 0; i < want.size(); i++) {
                        EXPECT_TRUE(near(got[i], want[i]))
                            << "note " << i << ": ours " << got[i].tick << "/" << got[i].pitch
                            << ", reference " << want[i].tick << "/" << want[i].pitch;
                    }
                    break;
                }
                case TIED: {
                    size_t matched = 0;
                    for (const Note& n : got) {
                        if (matched < want.size() && near(n, want[matched])) matched++;
                    }
                    EXPECT_EQ(matched, want.size());
                    break;
                }
                case VOICES:
                    EXPECT_EQ(pitches(got), pitches(want));
                    break;
                case PERCUSSION:
                    EXPECT_EQ(pitches(got), std::set<unsigned>{98});
                    break;
            }
        }
    }
}

}  // namespace
