#pragma once
// Small Standard MIDI File fixtures for the reader and writer tests: bytes built
// in the test, songs built from event lines, and a recorder of message boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "platform/notifier.h"
#include "tests/common/test_util.h"

namespace smftest {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

inline std::string be32(uint32_t v) {
    return bytes({static_cast<int>(v >> 24 & 0xff), static_cast<int>(v >> 16 & 0xff),
                  static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)});
}

inline std::string be16(unsigned v) {
    return bytes({static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)});
}

inline std::string header(unsigned format, unsigned tracks, unsigned division,
                          uint32_t length = 6) {
    std::string h = "MThd" + be32(length) + be16(format) + be16(tracks) + be16(division);
    if (length > 6) h += std::string(length - 6, '\x55');
    return h;
}

inline std::string chunk(const char* magic, const std::string& data) {
    return std::string(magic, 4) + be32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string track(const std::string& data) { return chunk("MTrk", data); }

inline const std::string& endOfTrack() {
    static const std::string eot = bytes({0x00, 0xff, 0x2f, 0x00});
    return eot;
}

inline std::vector<std::string> lines(const DL_LIST* list) {
    std::vector<std::string> out;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        out.push_back(pe->content);
    }
    return out;
}

// Status and data bytes of a line (from its status column).
inline std::string eventPart(const std::string& line) {
    return line.size() > 30 ? line.substr(30) : std::string();
}

// Keeps a temporary folder and the message boxes shown during one test.
class SmfTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir("quorin-smf");
        ASSERT_FALSE(dir.empty());
        platform::setMessageSink([this](const std::string& text, const std::string& caption) {
            boxes.push_back(text);
            captions.push_back(caption);
        });
    }
    void TearDown() override {
        platform::setMessageSink(nullptr);
        testutil::removeTree(dir);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string writeSmf(const std::string& content, const std::string& name = "song.mid") {
        std::string p = path(name);
        testutil::writeFile(p, content);
        return p;
    }

    std::string dir;
    std::vector<std::string> boxes;
    std::vector<std::string> captions;
};

}  // namespace smftest
