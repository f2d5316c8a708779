// The playing parameters on the hand-driven clock: transposition, the mute
// list and channel volumes, the controller list sent ahead of the song and
// the load options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::PlayTest;
using testutil::Sent;

TEST_F(PlayTest, TranspositionPerChannelAndOutOfRangeNotesDropped) {
    note(0, 240, 0, 60);   // channel 1
    note(0, 240, 9, 60);   // channel 10
    note(0, 240, 1, 126);  // channel 2, high
    note(0, 240, 2, 2);    // channel 3, low
    number();
    const struct {
        const char* transpose;
        int ch10Exclude;
        std::vector<Bytes> expected;
    } cases[] = {
        {"3",
         1,
         {{0x90, 63, 100},
          {0x99, 60, 100},
          {0x92, 5, 100},
          {0x80, 63, 0},
          {0x89, 60, 0},
          {0x82, 5, 0}}},
        {"3",
         0,
         {{0x90, 63, 100},
          {0x99, 63, 100},
          {0x92, 5, 100},
          {0x80, 63, 0},
          {0x89, 63, 0},
          {0x82, 5, 0}}},
        {"-5",
         1,
         {{0x90, 55, 100},
          {0x99, 60, 100},
          {0x91, 121, 100},
          {0x80, 55, 0},
          {0x89, 60, 0},
          {0x81, 121, 0}}},
        {"-2/10",
         0,
         {{0x90, 60, 100},
          {0x99, 58, 100},
          {0x91, 126, 100},
          {0x92, 2, 100},
          {0x80, 60, 0},
          {0x89, 58, 0},
          {0x81, 126, 0},
          {0x82, 2, 0}}},
    };
    // Each case clears the port first, so only that case's play is compared.
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTranspose(c.transpose);
        song.ch10Exclude = c.ch10Exclude;
        playAll();
        EXPECT_EQ(bytes(), c.expected) << c.transpose << " ch10Exclude " << c.ch10Exclude;
    }
}

// A filtered channel still sends its note-on, at velocity 0, and its note-off. Volume is a percent
// of the note-on velocity, rounded down: 50 turns 127 into 63, and 33 on channel 2 turns 127 into
// 41. A value of 150 leaves channel 1's 100 unchanged.
TEST_F(PlayTest, FilterMutesAndVolumeScalesNoteOns) {
    note(0, 240, 0, 60, 100);
    note(0, 240, 1, 62, 127);
    number();
    const struct {
        const char* filter;
        const char* volume;
        std::vector<Bytes> expected;
    } cases[] = {
        {"", "", {{0x90, 60, 100}, {0x91, 62, 127}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"2", "", {{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"1,2", "", {{0x90, 60, 0}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "50", {{0x90, 60, 50}, {0x91, 62, 63}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "33/2", {{0x90, 60, 100}, {0x91, 62, 41}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "150/1,0/2", {{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        // A channel far out of range is read without overflow and changes neither channel.
        {"", "0/-2222222222222", {{0x90, 60, 100}, {0x91, 62, 127}, {0x80, 60, 0}, {0x81, 62, 0}}},
    };
    // Both setters run in every case, so no setting is left over from the case before.
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTrackFilter(c.filter);
        song.setVolume(c.volume);
        playAll();
        EXPECT_EQ(bytes(), c.expected) << "filter " << c.filter << " volume " << c.volume;
    }
    port->sent.clear();
    song.setTrackFilter("");
    song.setVolume("");
    // Index 0 is channel 1, and 300 percent leaves its velocity at 100. The negative percent on
    // channel 2 gives velocity 0.
    song.volume[0] = 300;  // set past the setter: still no velocity above 127
    song.volume[1] = -40;
    playAll();
    EXPECT_EQ(bytes(),
              (std::vector<Bytes>{{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}));
}

// The list is read as status, controller and value triples and sent before the song. The other
// three messages are the note's on and off and the song's own b0 07 50. A trailing number without
// its triple is dropped, a list holding a zero sends nothing, and a value with ':' is not stored.
TEST_F(PlayTest, ControllerListGoesOutBeforeTheSong) {
    note(0, 240, 0, 60);
    add(0, "b00750");
    number();
    const struct {
        const char* list;
        std::vector<Bytes> first;
    } cases[] = {
        {"176 7 100 177 7 90", {{0xb0, 7, 100}, {0xb1, 7, 90}}},
        {"176,7,100,177", {{0xb0, 7, 100}}},
        {"176 7 0 177 7 90", {}},
        {"1:176:7", {}},
    };
    for (const auto& c : cases) {
        port->sent.clear();
        song.setControllerEvents(c.list);
        const unsigned long t = clock.elapsed();
        playAll();
        std::vector<Bytes> all = bytes();
        ASSERT_EQ(all.size(), c.first.size() + 3) << c.list;
        EXPECT_EQ(std::vector<Bytes>(all.begin(), all.begin() + c.first.size()), c.first) << c.list;
        // The list goes out at the clock time read before the play, so nothing delays it.
        EXPECT_EQ(port->sent.front().ms, t);
    }
    EXPECT_EQ(song.controllerEvents, nullptr) << "a value with ':' stores no list";
    song.setControllerEvents("176 7 100");
    EXPECT_STREQ(song.controllerEvents, "176 7 100");
    port->sent.clear();
    song.ignoreControlChange = 1;
    playAll();
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0xb0, 7, 100}, {0x90, 60, 100}, {0x80, 60, 0}}))
        << "load option 1 drops the song's control changes, not the list";
}

// With bits 2 and 4 set, only the first tempo event is kept and no program change is sent. At 60
// bpm, 240 ticks last 1000 ms, so ticks 480 and 720 land at 2000 and 3000 ms only because the 240
// bpm line is ignored.
TEST_F(PlayTest, LoadOptions) {
    add(0, "ff51030f4240");  // 60 bpm
    add(0, "c005");
    note(0, 240, 0, 60);
    add(240, "ff510303d090");  // 240 bpm
    note(480, 720, 0, 62);
    number();
    song.ignoreControlChange = 2 | 4;
    playAll();
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(1000, {0x80, 60, 0}),
                                             at(2000, {0x90, 62, 100}), at(3000, {0x80, 62, 0})}))
        << "only the first tempo event and no program change";
    // The program change is still reported, though it is never sent.
    EXPECT_EQ(repliesWithout("INFO=Takt"),
              (std::vector<std::string>{"INFO=Bpm=120", "INFO=Bpm=60", "SETTEMPO=1:1",
                                        "PROGRAMCHANGE=5 1:1"}));
}

}  // namespace
