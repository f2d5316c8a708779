// Pauses at the output device, on the hand clock: once the last beat has
// been played nothing more is, whenever the pause comes; and a song edited
// while paused is what the resume plays, its tempo and meter from the resume
// on, its loops' passes as the pause left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/practice_fixture.h"

namespace {

using testutil::barKeys;
using testutil::keysOf;
using testutil::kTempo100;
using testutil::kTempo150;
using testutil::Ons;
using testutil::PracticeTest;
using testutil::quarterKeys;

template <class T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> all;
    for (const std::vector<T>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 120 bpm, quarters of 250 ms. End bar 3: 3:4 from 5500 ms, its note ends at
// 5750, the play's last line is due at 6000 (4:1, past the end), then its
// tail. With 2-3/1 the first pass jumps back at 6000 and the last pass's 3:4
// begins at 9500. A pause after the last beat's note, while it sounds out or
// in the tail, and a resume after a play that ran out, play nothing more.
TEST_F(PracticeTest, APauseOnceTheLastBeatIsPlayedResumesToNothing) {
    const struct {
        const char* what;
        const char* loops;
        unsigned long pauseMs;  // 0: the play runs out
        std::vector<int> resumed;
    } cases[] = {
        {"in 3:4, its note sounding", "", 5600, {}},
        {"after 3:4's note", "", 5800, {}},
        {"as 4:1 comes", "", 5999, {}},
        {"in the tail", "", 6100, {}},
        {"at the tail's end", "", 6235, {}},
        {"after the play ran out", "", 0, {}},
        {"after 3:4's note in the first pass", "2-3/1", 5800, barKeys({2, 3}, 4)},
        {"after 3:4's note in the last pass", "2-3/1", 9800, {}},
        {"in the tail after the last pass", "2-3/1", 10100, {}},
        {"after the play with loops ran out", "2-3/1", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(24, {});
        song.setLoops(c.loops);
        if (c.pauseMs == 0) {
            playFrom(1, 1, 3, 0);
        } else {
            playPaused(3, 0, c.pauseMs);
        }
        EXPECT_EQ(keysOf(resume()), c.resumed);
        // Nor does a second RESUME, whatever end the window holds by then.
        EXPECT_TRUE(resume().empty());
    }
}

// Keys first to last.
std::vector<int> keysFrom(int first, int last) {
    std::vector<int> keys;
    for (int key = first; key <= last; ++key) keys.push_back(key);
    return keys;
}

const char* const k3of8 = "ff580403031808";
const char* const k3of4 = "ff580403021808";

// A tempo or a time signature inserted while a play is paused holds from the
// resume on, as at a new play from there, in every later pass of a repeated
// stretch too; the music goes on where it was paused (an inserted signature
// renumbers the bars, not the notes), to the paused play's own end, at the
// same moment of the music, and the passes of its loops go on as the pause
// left them, whatever the edit inserted.
TEST_F(PracticeTest, AnEditWhilePausedIsPartOfTheResume) {
    const struct {
        const char* what;
        const char* opening;  // tempo at tick 0, or null
        const char* loops;
        unsigned endBar;
        unsigned long pauseMs;
        std::function<int(MIDI&)> edit;
        std::vector<int> keys;
        std::vector<double> beats;  // ms from each resumed note to the next
        const char* notice;         // a reply the resumed play sends, or null
        // The song: notes `step` ticks apart, `notes` of them, each `length`
        // long, with a signature at tick 0 (or at `signatureTick`); the speed.
        unsigned long step = 240;
        unsigned notes = 24;
        unsigned long length = 120;
        const char* signature = nullptr;
        unsigned long signatureTick = 0;
        unsigned speed = 100;
    } cases[] = {
        // 100 bpm, paused in 2:4 (from 4200 ms): the resume begins with 2:4.
        {"no edit", kTempo100, "", 65535, 4300, [](MIDI&) { return 1; }, quarterKeys(2, 4, 6, 4),
         std::vector<double>(16, 600.0), nullptr},
        {"200 bpm at 2:1, before the resume place", kTempo100, "", 65535, 4300,
         [](MIDI& s) { return s.insertTempoEvent("2:1:200"); }, quarterKeys(2, 4, 6, 4),
         std::vector<double>(16, 300.0), "INFO=Bpm=200"},
        {"200 bpm at 2:4, at the resume place", kTempo100, "", 65535, 4300,
         [](MIDI& s) { return s.insertTempoEvent("2:4:200"); }, quarterKeys(2, 4, 6, 4),
         std::vector<double>(16, 300.0), "INFO=Bpm=200"},
        {"200 bpm at 3:1, after it", kTempo100, "", 65535, 4300,
         [](MIDI& s) { return s.insertTempoEvent("3:1:200"); }, quarterKeys(2, 4, 6, 4),
         joined<double>({{600.0}, std::vector<double>(15, 300.0)}), "INFO=Bpm=200"},
        {"3/4 from bar 2, before it, end bar 4", kTempo100, "", 4, 4300,
         [](MIDI& s) { return s.insertMeasureEvent("2,3/4"); }, quarterKeys(2, 4, 4, 4),
         std::vector<double>(8, 600.0), "INFO=Measure=3/4"},
        {"3/4 from bar 4, after it, end bar 4", kTempo100, "", 4, 4300,
         [](MIDI& s) { return s.insertMeasureEvent("4,3/4"); }, quarterKeys(2, 4, 4, 4),
         std::vector<double>(8, 600.0), "INFO=Measure=3/4"},
        // 120 bpm, 2-3/1 paused in 2:2 of the first pass (from 2500 ms): the
        // rest of the pass, then the second pass whole, then bars 4 to 6.
        {"loops, no edit", nullptr, "2-3/1", 65535, 2600, [](MIDI&) { return 1; },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 500.0), nullptr},
        {"loops, 200 bpm at 2:1", nullptr, "2-3/1", 65535, 2600,
         [](MIDI& s) { return s.insertTempoEvent("2:1:200"); },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 300.0), "INFO=Bpm=200"},
        {"loops, 120 bpm at 2:1", nullptr, "2-3/1", 65535, 2600,
         [](MIDI& s) { return s.insertTempoEvent("2:1:120"); },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 500.0), nullptr},
        {"loops, a controller at 4:1", nullptr, "2-3/1", 65535, 2600,
         [](MIDI& s) { return s.insertControllerEvents("4:1,1,7,100"); },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 500.0), nullptr},
        {"loops, 3/4 from bar 2", nullptr, "2-3/1", 65535, 2600,
         [](MIDI& s) { return s.insertMeasureEvent("2,3/4"); },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 500.0), "INFO=Measure=3/4"},
        {"loops, 3/4 from bar 4", nullptr, "2-3/1", 65535, 2600,
         [](MIDI& s) { return s.insertMeasureEvent("4,3/4"); },
         joined<int>({quarterKeys(2, 2, 3, 4), barKeys({2, 3, 4, 5, 6}, 4)}),
         std::vector<double>(26, 500.0), nullptr},
        // 150 bpm, 2-3/1 to the end of bar 5, paused in 2:3 of the first pass
        // (from 2400 ms): 90 bpm before the stretch holds in its second pass
        // and after it too.
        {"loops, 90 bpm at 1:1 (before 150), paused in the first pass", kTempo150, "2-3/1", 5, 2500,
         [](MIDI& s) { return s.insertTempoEvent("1:1:90"); },
         joined<int>({quarterKeys(2, 3, 3, 4), barKeys({2, 3, 4, 5}, 4)}),
         std::vector<double>(21, 60000.0 / 90), "INFO=Bpm=90"},
        {"loops, 90 bpm at 1:3, paused in the first pass", kTempo150, "2-3/1", 5, 2500,
         [](MIDI& s) { return s.insertTempoEvent("1:3:90"); },
         joined<int>({quarterKeys(2, 3, 3, 4), barKeys({2, 3, 4, 5}, 4)}),
         std::vector<double>(21, 60000.0 / 90), "INFO=Bpm=90"},
        // 2-4/1 holding 3-3/1: bar 1, then 2 3 3 4 twice, then 5. Paused in
        // 3:2 of the inner stretch's second pass (from 5200 ms).
        {"nested loops, 90 bpm at 1:1, paused in the inner pass", kTempo150, "2-4/1,3-3/1", 5, 5300,
         [](MIDI& s) { return s.insertTempoEvent("1:1:90"); },
         joined<int>({quarterKeys(3, 2, 3, 4), barKeys({4, 2, 3, 3, 4, 5}, 4)}),
         std::vector<double>(26, 60000.0 / 90), "INFO=Bpm=90"},
        // 3/4 at 50 %: 800 ms a beat at 150 bpm, paused in 2:3 of the first
        // pass (from 4000 ms); then 1333 ms a beat.
        {"loops in 3/4 at 50 %, 90 bpm at 1:1", kTempo150, "2-3/1", 5, 4100,
         [](MIDI& s) { return s.insertTempoEvent("1:1:90"); },
         joined<int>({keysFrom(45, 48), keysFrom(43, 54)}), std::vector<double>(15, 120000.0 / 90),
         "INFO=Bpm=90", 240, 18, 120, k3of4, 0, 50},
        // 3/8 at 100 bpm, eighths of 300 ms, end bar 3 (the old 3:3 ends at
        // 2700 ms), paused in 1:2: 3/4 from bar 3 makes the old bars 3 and 4
        // one bar, and the play still ends after the old 3:3.
        {"3/8, 3/4 from bar 3 lengthens end bar 3", kTempo100, "", 3, 400,
         [](MIDI& s) { return s.insertMeasureEvent("3,3/4"); }, keysFrom(41, 48),
         std::vector<double>(7, 300.0), "INFO=Measure=3/4", 120, 18, 60, k3of8},
        // Eighths in 4/4, 3/8 from bar 4 (tick 2880), end bar 4 (its end at
        // tick 3240), paused in 1:2: 5/4 from bar 4 makes it longer.
        {"4/4 then 3/8, 5/4 from bar 4 lengthens end bar 4", kTempo100, "", 4, 700,
         [](MIDI& s) { return s.insertMeasureEvent("4,5/4"); }, keysFrom(42, 66),
         std::vector<double>(24, 300.0), "INFO=Measure=5/4", 120, 40, 60, k3of8, 2880},
        {"2/4 from bar 3 shortens end bar 3", kTempo100, "", 3, 700,
         [](MIDI& s) { return s.insertMeasureEvent("3,2/4"); }, quarterKeys(1, 2, 3, 4),
         std::vector<double>(10, 600.0), "INFO=Measure=2/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<unsigned long, const char*>> lines;
        if (c.opening != nullptr) lines.push_back({0, c.opening});
        if (c.signature != nullptr) lines.push_back({c.signatureTick, c.signature});
        build(c.notes, lines, c.length, c.step);
        song.setTempo(c.speed);
        song.setLoops(c.loops);
        playPaused(c.endBar, 0, c.pauseMs);
        ASSERT_GT(c.edit(song), 0);
        replies.clear();
        const Ons on = resume();
        EXPECT_EQ(keysOf(on), c.keys);
        const std::vector<double> got = intervals(on);
        // A row that fails still lets the next ones run.
        EXPECT_EQ(got.size(), c.beats.size());
        for (size_t i = 0; i < std::min(got.size(), c.beats.size()); ++i) {
            EXPECT_NEAR(got[i], c.beats[i], 1.0) << "after key " << on[i].first;
        }
        if (c.notice != nullptr) {
            EXPECT_NE(std::find(replies.begin(), replies.end(), c.notice), replies.end())
                << c.notice;
        }
    }
    song.setTempo(100);
}

}  // namespace
