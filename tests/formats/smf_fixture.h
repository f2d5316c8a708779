#pragma once
// Small Standard MIDI File fixtures for the reader and writer tests: bytes built
// in the test, songs built from event lines, the notes of a list, a recorder of
// message boxes and the command server with its replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "engine/reply.h"
#include "formats/smf_server.h"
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

// A variable-length quantity as track data writes delta times.
inline std::string vlq(unsigned long v) {
    std::string out(1, static_cast<char>(v & 0x7f));
    while ((v >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7f)));
    return out;
}

// A one-track Standard MIDI File of events given by tick and raw bytes.
inline std::string smfOf(unsigned division,
                         const std::vector<std::pair<unsigned long, std::string>>& events) {
    std::string data;
    unsigned long last = 0;
    for (const auto& e : events) {
        data += vlq(e.first - last) + e.second;
        last = e.first;
    }
    data += endOfTrack();
    return header(0, 1, division) + track(data);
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

// A note-on with a velocity above 0: tick, channel (0-15) and note.
struct NoteOn {
    unsigned long tick;
    unsigned channel;
    unsigned pitch;
    bool operator==(const NoteOn& o) const {
        return tick == o.tick && channel == o.channel && pitch == o.pitch;
    }
};

inline std::ostream& operator<<(std::ostream& os, const NoteOn& n) {
    return os << "{" << n.tick << ", ch" << n.channel << ", " << n.pitch << "}";
}

// The sounding note-ons of a list in list order (velocity-0 note-ons end notes).
inline std::vector<NoteOn> soundingNotes(const DL_LIST* list) {
    std::vector<NoteOn> out;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if ((midiUtils::getType(l) & 0xf0u) != 0x90 || midiUtils::getVelocity(l) == 0) continue;
        out.push_back(
            {midiUtils::getTimestamp(l), midiUtils::getChannel(l), midiUtils::getNote(l)});
    }
    return out;
}

// The command server with the rows and file hooks of this library; the replies
// of its commands are collected instead of sent.
class ServerRun {
public:
    explicit ServerRun(IniFileWx* config = nullptr) : server(config) {
        formats::registerWithServer();
        setReplySink([this](const char* text) {
            replies.push_back(text);
            return static_cast<int>(std::strlen(text)) + 7;
        });
    }
    ~ServerRun() {
        server.cleanup();
        setReplySink(nullptr);
    }
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // The replies to one command.
    std::vector<std::string> run(const std::string& command) {
        replies.clear();
        server.executeText(command.c_str());
        return replies;
    }

    midiServer server;
    std::vector<std::string> replies;
};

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
