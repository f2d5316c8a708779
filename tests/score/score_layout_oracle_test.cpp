// The layout against a plain reference: one walk of the list per channel,
// each note's length found by searching for its end, on random songs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "score/ScoreLayout.h"
#include "tests/score/song_builder.h"

namespace {

// True only for a 0x90 status with nonzero velocity; a 0x90 line with velocity 0 is treated as a
// note end, not a start.
bool isNoteOn(DL_ELEMENT* pe) {
    return (midiUtils::getType(pe) & 0xf0) == 0x90 && midiUtils::getVelocity(pe) != 0;
}

// Matches both 0x80 lines and 0x90 lines of any velocity, so a velocity-0 note-on also moves the
// channel's rest start.
bool isNoteLine(DL_ELEMENT* pe) {
    unsigned kind = midiUtils::getType(pe) & 0xf0;
    return kind == 0x90 || kind == 0x80;
}

// Walks the whole list once per channel, skipping channel 9, and appends items in channel order.
// Each channel that has notes leaves its last staff behind, so the next channel begins on a fresh
// staff. Items stop once sysNo reaches staffCount.
std::vector<ScoreItem> reference(DL_LIST* list, int division, int staffCount, int lMargin,
                                 int xmax) {
    std::vector<ScoreItem> items;
    int sysNo = 0;
    for (unsigned c = 0; c < 16; ++c) {
        if (c == 9) continue;
        int xp = lMargin;
        unsigned prevBarNo = 0, noNotesPerBar = 0, noNotes = 0;
        // last follows the latest non-note-on line of any channel, and the channel's own note-ons;
        // lastNote follows only this channel's note-ons.
        long last = -1;
        long lastNote = -1;
        // The channel's own last note-on or note end.
        long restFrom = -1;
        for (DL_ELEMENT* pe = list->get_start(); pe != nullptr && sysNo < staffCount;
             pe = pe->get_next()) {
            long tick = static_cast<long>(midiUtils::getTimestamp(pe));
            if (!isNoteOn(pe)) {
                last = tick;
                if (isNoteLine(pe) && midiUtils::getChannel(pe) == c) restFrom = tick;
                continue;
            }
            if (midiUtils::getChannel(pe) != c) continue;
            // Before the channel's first note, a head is a chord note when it shares the tick of
            // the last line seen. After that, it must share the tick of the previous note-on. A
            // chord note keeps the previous head's xp.
            bool chord = noNotes > 0 ? tick == lastNote : tick == last;
            if (!chord) {
                xp += 15;
                if (xp >= xmax) {
                    ++sysNo;
                    xp = lMargin;
                }
            }
            // The gap is counted in whole divisions. A restFrom of 0 means no rest, and an unset
            // restFrom of -1 measures from tick 0. For example, with division 240, restFrom 240
            // and tick 960, the gap is 3, which gives kind 2 and a width of 20.
            long gap = restFrom == 0 ? 0 : (restFrom < 0 ? tick : tick - restFrom) / division;
            // A gap of 4 or more gives kind 1, 2 or 3 gives kind 2, 1 gives kind 4, and 0 or less
            // gives no rest.
            unsigned kind = gap <= 0 ? 0 : gap >= 4 ? 1 : gap >= 2 ? 2 : 4;
            int restWidth = kind == 0 ? 0 : kind <= 2 ? 20 : 10;
            unsigned bar = midiUtils::getBar(pe);
            // A new bar takes 17 when its predecessor held fewer than 4 notes, otherwise 7. The
            // bar item then lands at xp+10 or at xp.
            int barWidth = bar == prevBarNo ? 0 : noNotesPerBar < 4 ? 17 : 7;
            // The head, with its rest and bar line, on the next staff where
            // it would lie at xmax or beyond on a staff already begun.
            if (xp + restWidth + barWidth >= xmax && xp != lMargin) {
                ++sysNo;
                xp = lMargin;
            }
            if (sysNo >= staffCount) break;
            if (kind != 0) {
                items.push_back({ScoreItem::REST, sysNo, xp, 0, kind, 0, c});
                xp += restWidth;
            }
            if (bar != prevBarNo) {
                items.push_back({ScoreItem::BAR, sysNo, xp + barWidth - 7, 0, 0, 0, c});
                xp += barWidth;
                noNotesPerBar = 0;
            }
            prevBarNo = bar;
            unsigned points = 0;
            // The length comes from searching the list for the note's end, and points is filled by
            // the same call.
            unsigned value = midiUtils::getDuration(list, pe, division, &points);
            items.push_back({ScoreItem::NOTE, sysNo, xp, midiUtils::getNote(pe), value, points, c});
            ++noNotes;
            ++noNotesPerBar;
            last = tick;
            lastNote = tick;
            restFrom = tick;
        }
        if (noNotes > 0) ++sysNo;
    }
    return items;
}

// Ticks mostly rise, but roughly one line in a hundred steps back 500 ticks to come out of order.
// Channels are mostly 0 to 2, though any of the 16 can appear, channel 9 included. Each line is a
// note-on, a 0x80, a velocity-0 note-on, a 0xb0 line or a 0xff line.
void randomSong(DL_LIST* list, std::mt19937& rng, int lines) {
    std::uniform_int_distribution<int> pick(0, 99);
    unsigned long tick = 0;
    for (int i = 0; i < lines; ++i) {
        int r = pick(rng);
        // 40% of lines advance the tick by 0 to 1188 in steps of 12, so many lines share a tick
        // and form chords.
        if (r < 40) tick += static_cast<unsigned long>(pick(rng) * 12);
        if (r == 99 && tick > 500) tick -= 500;  // a line out of order
        unsigned channel =
            static_cast<unsigned>(pick(rng) % 4 == 0 ? pick(rng) % 16 : pick(rng) % 3);
        unsigned note = 58 + static_cast<unsigned>(pick(rng) % 8);
        unsigned bar = static_cast<unsigned>(tick / 960 + 1);
        std::string line;
        if (r < 50) {
            line = scoretest::noteLine(tick, bar, 0x90 | channel, note, 80);
        } else if (r < 70) {
            line = scoretest::noteLine(tick, bar, 0x80 | channel, note, 0);
        } else if (r < 85) {
            line = scoretest::noteLine(tick, bar, 0x90 | channel, note, 0);
        } else if (r < 95) {
            line = midiUtils::makeEvent(tick, 1, bar, 1, 0, 0xb0 | channel) + "0740";
        } else {
            line = midiUtils::makeEvent(tick, 1, bar, 1, 0, 0xff) + "510307a120";
        }
        list->append(line.c_str());
    }
}

// The fixed seed makes every run repeat the same 24 songs, each longer than the last, with every
// fifth one using division 96. Each song is laid out on five page shapes, from one staff 100 wide
// to 50 staves 3000 wide.
TEST(ScoreLayoutOracle, MatchesTheReferenceOnRandomSongs) {
    std::mt19937 rng(11);
    struct Page {
        int staves, xmax;
    };
    const Page pages[] = {{1, 100}, {3, 300}, {8, 560}, {50, 560}, {50, 3000}};
    for (int song = 0; song < 24; ++song) {
        DL_LIST list;
        randomSong(&list, rng, 40 + song * 15);
        int division = song % 5 == 0 ? 96 : 240;
        auto events = readScoreEvents(&list, division);
        for (const Page& p : pages) {
            auto got = ScoreLayout::layout(events, division, p.staves, 10, p.xmax);
            auto want = reference(&list, division, p.staves, 10, p.xmax);
            // Sizes are asserted first so the item loop never indexes past either vector.
            ASSERT_EQ(got.size(), want.size()) << "song " << song << " staves " << p.staves;
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(testing::Message()
                             << "song " << song << " staves " << p.staves << " item " << i);
                EXPECT_EQ(got[i].kind, want[i].kind);
                EXPECT_EQ(got[i].staff, want[i].staff);
                EXPECT_EQ(got[i].xp, want[i].xp);
                EXPECT_EQ(got[i].number, want[i].number);
                EXPECT_EQ(got[i].value, want[i].value);
                EXPECT_EQ(got[i].points, want[i].points);
                EXPECT_EQ(got[i].channel, want[i].channel);
            }
        }
    }
}

}  // namespace
