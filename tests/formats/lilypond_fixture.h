#pragma once
// Lilypond exports compiled by the real lilypond, where it is installed, and
// the notes that lilypond plays for them read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/export_notes.h"
#include "formats/lilypondwriter.h"
#include "formats/smf_server.h"
#include "tests/common/test_util.h"
#include "tests/formats/export_fixture.h"
#include "tests/formats/smf_fixture.h"

namespace lilytest {

// A note as it sounds: start and length in 1/1920 of a quarter, so that the
// songs here (division 240 or 192) and Lilypond's MIDI (384) compare exactly.
struct Played {
    unsigned long start;
    unsigned pitch;
    unsigned long length;
    unsigned channel;  // not compared: Lilypond numbers its staves' channels itself
    bool operator==(const Played& o) const {
        return std::tie(start, pitch, length) == std::tie(o.start, o.pitch, o.length);
    }
    bool operator<(const Played& o) const {
        return std::tie(start, pitch, length) < std::tie(o.start, o.pitch, o.length);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Played& p) {
    return os << "{start " << p.start << ", pitch " << p.pitch << ", length " << p.length << "}";
}

constexpr unsigned long kQuarter = 1920;

// Every ended note of the song, in order of start and pitch.
inline std::vector<Played> notesOf(MIDI& song) {
    LilypondText pairs;
    pairs.pairNotes(song.events);
    const unsigned long division = static_cast<unsigned long>(song.division);
    std::vector<Played> out;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const DL_ELEMENT* off = pairs.noteOff(pe);
        if (!formats::isSoundingNoteOn(pe->content) || off == nullptr) continue;
        const unsigned long start = midiUtils::getTimestamp(pe->content);
        const unsigned long end = midiUtils::getTimestamp(off->content);
        out.push_back({start * kQuarter / division, midiUtils::getNote(pe->content),
                       (end - start) * kQuarter / division, midiUtils::getChannel(pe->content)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The notes of the song longer than minLength that sound alone in their
// channel: no other note of the channel sounds while they do.
inline std::vector<Played> loneNotes(MIDI& song, unsigned long minLength) {
    const std::vector<Played> notes = notesOf(song);
    std::vector<Played> out;
    for (const Played& n : notes) {
        if (n.length <= minLength) continue;
        const auto overlaps = [&](const Played& o) {
            return o.channel == n.channel && o.start < n.start + n.length &&
                   n.start < o.start + o.length;
        };
        if (std::count_if(notes.begin(), notes.end(), overlaps) == 1) out.push_back(n);
    }
    return out;
}

class LilypondTest : public smftest::SmfTest {
protected:
    static bool haveLilypond() { return std::system("command -v lilypond >/dev/null 2>&1") == 0; }

    // The lines of the exported file.
    std::vector<std::string> exportLines(MIDI& song, const std::string& name = "out.ly") {
        MidiWriter writer(&song);
        EXPECT_EQ(writer.writeLilypond(path(name).c_str()), 0);
        return exporttest::splitCrLf(testutil::readFile(path(name)));
    }
    // Lilypond on the files (quoted paths separated by blanks): true when every
    // one compiled. A run that does not end inside the test's own time limit
    // is stopped and counts as failed. The log goes to logName.
    bool compiles(const std::string& files, std::string* log,
                  const std::string& logName = "lilypond.log") {
        const std::string logFile = path(logName);
        const std::string command =
            "cd '" + dir + "' && timeout -k 5 " + std::to_string(kLilypondSeconds) +
            " lilypond --loglevel=WARNING" + files + " > '" + logFile + "' 2>&1";
        const int status = std::system(command.c_str());
        *log = testutil::readFile(logFile);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 124) {
            *log += "\nlilypond did not finish within " + std::to_string(kLilypondSeconds) + " s";
        }
        return status == 0;
    }
    // A run takes some 20 s alone and several times as long on a busy
    // machine: only a hang reaches this, a minute below the limit that the
    // suite gives these tests.
    static constexpr int kLilypondSeconds = QUORIN_LONG_TEST_SECONDS - 60;

    // Next to the export name.ly, a file that has Lilypond play it into
    // name-midi.midi; its quoted path, for compiles().
    std::string playing(const std::string& name) {
        const std::string player = name.substr(0, name.size() - 3) + "-midi.ly";
        testutil::writeFile(path(player), "\\version \"2.10.16\"\n\\score { \\include \"" + name +
                                              "\" \\midi { } }\n");
        return " '" + path(player) + "'";
    }
    // The notes that Lilypond played for the export name.ly.
    std::vector<Played> played(const std::string& name) {
        const std::string file = path(name.substr(0, name.size() - 3) + "-midi.midi");
        MIDI song(file.c_str());
        std::string error;
        EXPECT_GE(formats::readMidiFile(&song, file.c_str(), 0, &error), 0) << file << error;
        return notesOf(song);
    }
};

}  // namespace lilytest
