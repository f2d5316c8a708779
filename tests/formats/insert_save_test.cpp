// Events inserted through the server keep their asked place through a save as
// a Standard MIDI File and a load of that file, in songs that end their notes
// with note-offs and in songs that end them with note-ons of velocity 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/midiutils.h"
#include "tests/formats/smf_fixture.h"

namespace {

using smftest::bytes;
using smftest::lines;
using Replies = std::vector<std::string>;

// Division 240, 4/4, channel 1: C4 from 1:1 to 1:3, D4 from 4:1 to 4:3,
// nothing in bar 5, E4 from 6:1 held to 8:1.
std::string songFile(bool zeroVelocityEnds) {
    auto off = [zeroVelocityEnds](int note) {
        return zeroVelocityEnds ? bytes({0x90, note, 0x00}) : bytes({0x80, note, 0x40});
    };
    return smftest::smfOf(240, {{0, bytes({0x90, 0x3c, 0x40})},
                                {480, off(0x3c)},
                                {2880, bytes({0x90, 0x3e, 0x40})},
                                {3360, off(0x3e)},
                                {4800, bytes({0x90, 0x40, 0x40})},
                                {6720, off(0x40)}});
}

// Tick, bar and beat, and the event part of each line whose event part is one
// of events or a note's.
std::vector<std::string> placesOf(const DL_LIST* list, const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& line : lines(list)) {
        std::string event = smftest::eventPart(line);
        bool note = event[0] == '8' || event[0] == '9';
        if (note || std::find(events.begin(), events.end(), event) != events.end()) {
            out.push_back(line.substr(0, 8) + " " + line.substr(15, 7) + " " + event);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class InsertSave : public smftest::SmfTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InsertSave, InsertedEventsKeepTheirPlaceInTheSavedFile) {
    const std::string song = writeSmf(songFile(GetParam()), "song.mid");
    const std::string saved = path("saved.mid");
    struct Case {
        std::string command;
        std::string event;  // the inserted event part
        std::string place;  // its tick, bar and beat
    } cases[] = {
        // A beat of the empty bar 5.
        {"SETTEMPO=5:2:90", "ff51030a2c2a", "00004080 0005 02"},
        {"ADDTEXT=Coda=5=2", "ff0104436f6461", "00004080 0005 02"},
        {"ADDCONTROLLER=5:2,1,7,100", "b00764", "00004080 0005 02"},
        {"CHANGEPRG=5:2:1:5", "c004", "00004080 0005 02"},
        {"SETMEASURE=5,4/4", "ff580404021808", "00003840 0005 01"},
        // After the last note's start, while it sounds until 8:1.
        {"SETTEMPO=7:2:90", "ff51030a2c2a", "00006000 0007 02"},
        {"ADDTEXT=Fine=7=2", "ff010446696e65", "00006000 0007 02"},
        {"ADDCONTROLLER=7:2,1,7,100", "b00764", "00006000 0007 02"},
        {"CHANGEPRG=7:2:1:5", "c004", "00006000 0007 02"},
    };
    smftest::ServerRun srv;
    ASSERT_EQ(srv.run("FILE=" + song).at(0), "OK=File accepted=" + song);
    const std::vector<std::string> notes = placesOf(srv.server.pMidi->events, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(srv.run("FILE=" + song).at(0), "OK=File accepted=" + song);
        srv.run(c.command);
        std::vector<std::string> expected = notes;
        expected.push_back(c.place + " " + c.event);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(placesOf(srv.server.pMidi->events, {c.event}), expected);

        // The whole song, as the window's end bar field gives it.
        srv.server.pMidi->endBar = 8;
        EXPECT_EQ(srv.run("WRITE=" + saved), Replies{"POK=Written=" + saved});
        ASSERT_EQ(srv.run("FILE=" + saved).at(0), "OK=File accepted=" + saved);
        EXPECT_EQ(placesOf(srv.server.pMidi->events, {c.event}), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(NoteEnds, InsertSave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ZeroVelocityNoteOns")
                                               : std::string("NoteOffs");
                         });

}  // namespace
