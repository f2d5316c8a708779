#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SongBeats.h"
#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

using quorinapp::SongBeats;

// A song in 3/4 from bar 1.
BarBeats threeFour() {
    DL_LIST song;
    song.append((midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + "580403021808").c_str());
    return BarBeats(4, &song);
}

// Each row asks for the beats at a version; the reader answers with 3/4 or
// fails. read: whether the reader ran; beats: the beats of bar 1 then.
TEST(SongBeats, ReadOnceForEachVersionOfTheSong) {
    struct Ask {
        unsigned long version;
        bool readerSucceeds;
        bool read;
        unsigned beats;
    };
    const struct {
        const char* name;
        std::vector<Ask> asks;
    } cases[] = {
        {"kept while the song stays",
         {{0, true, true, 3}, {0, true, false, 3}, {0, false, false, 3}}},
        {"read again after a change",
         {{0, true, true, 3}, {1, true, true, 3}, {1, true, false, 3}}},
        // Beats that cannot be had are not known: every beat passes, and the
        // same song is not asked for them again.
        {"a failed read is not retried",
         {{0, false, true, midiUtils::MAX_BEAT}, {0, true, false, midiUtils::MAX_BEAT}}},
        {"a change after a failure reads again",
         {{0, false, true, midiUtils::MAX_BEAT}, {1, true, true, 3}}},
        // The beats of the song before a change never stand for the new one.
        {"a failure after a change forgets the old beats",
         {{0, true, true, 3}, {1, false, true, midiUtils::MAX_BEAT}}},
    };
    for (const auto& c : cases) {
        SongBeats beats;
        for (size_t i = 0; i < c.asks.size(); ++i) {
            const Ask& ask = c.asks[i];
            bool ran = false;
            const BarBeats& got = beats.of(ask.version, [&](BarBeats& b) {
                ran = true;
                if (ask.readerSucceeds) b = threeFour();
                return ask.readerSucceeds;
            });
            EXPECT_EQ(ran, ask.read) << c.name << ", ask " << i;
            EXPECT_EQ(got.beatsIn(1), ask.beats) << c.name << ", ask " << i;
        }
    }
}

// A reader that fails after filling in part leaves the beats unknown.
TEST(SongBeats, AFailedReadLeavesNothingBehind) {
    SongBeats beats;
    const BarBeats& got = beats.of(4, [](BarBeats& b) {
        b = threeFour();
        return false;
    });
    EXPECT_FALSE(got.known());
}

}  // namespace
