#pragma once
// The count-in before a song: its clicks played as cues at the tempo and in
// the signature of its own list, up to the moment the song comes in, one
// click after the last click.
//
// Threads: the player thread only; it polls the song's `error`.
#include <chrono>

class MIDI;
class DL_LIST;

class CountinPlay {
public:
    CountinPlay(MIDI& song, DL_LIST* clicks, unsigned long leadTick);
    CountinPlay(const CountinPlay&) = delete;
    CountinPlay& operator=(const CountinPlay&) = delete;

    // Plays; the number of lines sent.
    int run();
    // Whether the count-in reached the song, and when the song comes in.
    bool ledIn() const { return ledIn_; }
    std::chrono::steady_clock::time_point leadIn() const { return leadIn_; }

private:
    MIDI& song_;
    DL_LIST* clicks_;
    const unsigned long leadTick_;
    bool ledIn_ = false;
    std::chrono::steady_clock::time_point leadIn_;
};
