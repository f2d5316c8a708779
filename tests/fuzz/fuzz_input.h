#pragma once
// Shared by the fuzz targets of the file readers: the input as a file of this
// process, and the checks that every event line of a song read must pass.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace fuzzinput {

// A file of this process named after the target, removed with the object.
class TempFile {
public:
    TempFile(const char* target, const char* suffix)
        : path("/tmp/quorin-fuzz-" + std::string(target) + "-" + std::to_string(getpid()) +
               suffix) {}
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // False when the bytes could not be written.
    bool write(const uint8_t* data, size_t size) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool whole = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && whole;
    }

    const std::string path;
};

// Aborts unless every line keeps its columns, the ticks never go back and fit
// their column, and every line holds a status byte, with channel data bytes of
// 0 to 127.
inline void checkEventLines(const MIDI& song) {
    unsigned long last = 0;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        const size_t length = std::strlen(line);
        if (length < 32 || length % 2 != 0) std::abort();
        for (size_t col : {8, 14, 19, 22, 29}) {
            if (line[col] != ' ') std::abort();
        }
        const unsigned long tick = midiUtils::getTimestamp(line);
        if (tick < last || tick > midiUtils::MAX_TICK) std::abort();
        last = tick;
        const unsigned kind = midiUtils::getType(line) & 0xf0;
        if (kind < 0x80) std::abort();
        if (kind < 0xf0) {
            for (size_t col = 32; col < length; col += 2) {
                if (midiUtils::decode_hex(line, static_cast<int>(col)) > 127) std::abort();
            }
        }
    }
}

}  // namespace fuzzinput
