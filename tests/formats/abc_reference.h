#pragma once
// The sounding notes of a reference Standard MIDI File, track by track, and the
// note F1 score of a load against them: a played note counts when a reference
// note of the same pitch starts within a small distance of it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace abcref {

struct Onset {
    double beat;  // quarter notes from the start
    unsigned pitch;
};

// Note-ons with a velocity above 0 of each track chunk, in file order; none
// when the file is no Standard MIDI File.
inline std::vector<std::vector<Onset>> tracks(const std::string& file) {
    const std::string d = testutil::readFile(file);
    std::vector<std::vector<Onset>> out;
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
        return v;
    };
    if (d.size() < 14 || d.compare(0, 4, "MThd") != 0) return out;
    const double division = be(12, 2);
    if (division <= 0 || division >= 0x8000) return out;
    size_t pos = 8 + be(4, 4);
    while (pos + 8 <= d.size()) {
        const size_t end = std::min(d.size(), pos + 8 + be(pos + 4, 4));
        const bool isTrack = d.compare(pos, 4, "MTrk") == 0;
        pos += 8;
        if (!isTrack) {
            pos = end;
            continue;
        }
        std::vector<Onset> notes;
        unsigned long tick = 0;
        unsigned status = 0;
        auto quantity = [&]() {
            unsigned long v = 0;
            while (pos < end) {
                unsigned char b = static_cast<unsigned char>(d[pos++]);
                v = v << 7 | (b & 0x7f);
                if (b < 0x80) break;
            }
            return v;
        };
        while (pos < end) {
            tick += quantity();
            if (pos >= end) break;
            unsigned char b = static_cast<unsigned char>(d[pos]);
            if (b == 0xff) {
                pos += 2;
                pos += quantity();
                continue;
            }
            if (b == 0xf0 || b == 0xf7) {
                ++pos;
                pos += quantity();
                continue;
            }
            if (b & 0x80) {
                status = b;
                ++pos;
            }
            const unsigned kind = status & 0xf0;
            const size_t size = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
            if (pos + size > end) break;
            if (kind == 0x90 && d[pos + 1] != 0) {
                notes.push_back({tick / division, static_cast<unsigned char>(d[pos])});
            }
            pos += size;
        }
        out.push_back(notes);
        pos = end;
    }
    return out;
}

struct Score {
    size_t played = 0;     // notes of the load
    size_t reference = 0;  // notes of the reference
    size_t matched = 0;
    double f1() const {
        if (played + reference == 0) return 1.0;
        return 2.0 * static_cast<double>(matched) / static_cast<double>(played + reference);
    }
};

// Pairs the notes one to one, each played note with the nearest free
// reference note of its pitch within tolerance beats.
inline Score score(std::vector<Onset> played, std::vector<Onset> reference, double tolerance) {
    Score s;
    s.played = played.size();
    s.reference = reference.size();
    auto byBeat = [](const Onset& a, const Onset& b) { return a.beat < b.beat; };
    std::stable_sort(reference.begin(), reference.end(), byBeat);
    std::vector<bool> taken(reference.size(), false);
    for (const Onset& p : played) {
        size_t best = reference.size();
        double bestDistance = tolerance;
        auto from = std::lower_bound(reference.begin(), reference.end(),
                                     Onset{p.beat - tolerance, 0}, byBeat);
        for (size_t i = static_cast<size_t>(from - reference.begin()); i < reference.size(); ++i) {
            const double distance = reference[i].beat - p.beat;
            if (distance > tolerance) break;
            if (taken[i] || reference[i].pitch != p.pitch) continue;
            if (std::abs(distance) <= bestDistance) {
                bestDistance = std::abs(distance);
                best = i;
            }
        }
        if (best < reference.size()) {
            taken[best] = true;
            s.matched++;
        }
    }
    return s;
}

}  // namespace abcref
