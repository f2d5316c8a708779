#pragma once
// Devices for the recording tests: an input port that the test feeds at exact
// time stamps and a monitor output that captures what it gets, with a take
// file in a fresh folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Recorder.h"
#include "platform/capture_out.h"
#include "platform/feed_in.h"
#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "tests/common/test_util.h"
#include "tests/engine/frame_client.h"

namespace recordtest {

using Bytes = std::vector<uint8_t>;

// The feed is the input port after the machine's own; the capture replaces
// output device 0, so it is the first monitor output listed.
struct RecordDevices {
    int inputDev = -1;
    int thruDev = 0;
    std::shared_ptr<platform::FeedSource> input;
    std::shared_ptr<platform::CaptureDevice> thru;

    explicit RecordDevices(const std::string& inputName = "Keyboard One") {
        input = std::make_shared<platform::FeedSource>(inputName);
        thru = std::make_shared<platform::CaptureDevice>("Monitor");
        inputDev = platform::midiInDeviceCount();
        EXPECT_TRUE(platform::setMidiInOverride(inputDev, input));
        EXPECT_TRUE(platform::setMidiOutOverride(thruDev, thru));
    }
    ~RecordDevices() {
        platform::clearMidiInOverrides();
        platform::clearMidiOutOverrides();
    }

    // The short messages the monitor got, without the metronome's and
    // without the all-notes-off that closing the monitor sends last.
    std::vector<Bytes> thruWithoutClicks() const {
        std::vector<Bytes> all = thru->shortMessages();
        size_t end = all.size();
        while (end > 0 && isAllNotesOff(all[end - 1])) --end;
        std::vector<Bytes> out;
        for (size_t i = 0; i < end; ++i) {
            if (!isClick(all[i])) out.push_back(all[i]);
        }
        return out;
    }
    static bool isAllNotesOff(const Bytes& b) {
        return b.size() == 3 && (b[0] & 0xf0) == 0xb0 && b[1] == 123 && b[2] == 0;
    }
    // Note-ons of the metronome.
    size_t clicksHeard() const {
        size_t n = 0;
        for (const Bytes& b : thru->shortMessages()) {
            if (isClick(b) && b[0] == Recorder::CLICK_STATUS && b[2] != 0) ++n;
        }
        return n;
    }
    static bool isClick(const Bytes& b) {
        return b.size() == 3 && (b[0] & 0x0f) == (Recorder::CLICK_STATUS & 0x0f) &&
               b[1] == Recorder::CLICK_NOTE;
    }
};

// An event line as the recorder makes it.
inline std::string takeLine(unsigned long tick, unsigned count, unsigned bar, unsigned beat,
                            const std::string& bytes) {
    char head[48];
    std::snprintf(head, sizeof head, "%08lu %05u %04u %02u 000000 ", tick, count, bar, beat);
    return head + bytes;
}

// The tempo and time-signature lines a take starts with.
inline std::vector<std::string> takeHead(unsigned bpm, unsigned beatsPerBar) {
    char tempo[16];
    std::snprintf(tempo, sizeof tempo, "ff5103%06lx", 60000000UL / bpm);
    char metre[24];
    std::snprintf(metre, sizeof metre, "ff5804%02x021808", beatsPerBar);
    return {takeLine(0, 0, 1, 1, tempo), takeLine(0, 0, 1, 1, metre)};
}

inline std::vector<std::string> listLines(DL_LIST* list) {
    std::vector<std::string> out;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        out.push_back(pe->content);
    }
    return out;
}

}  // namespace recordtest
