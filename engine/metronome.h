#pragma once
// Metronome clicks as event lines: the count-in a play sends before the song
// (one click per beat of the time signature in force where the play begins,
// at the tempo in force there) and click lists for a whole song. A click is a
// note-on followed 4 ticks later by its note-off.
//
// Threads: a Metronome lives on the player thread for one play.

class DL_ELEMENT;
class DL_LIST;
class QR_TRACE;

class Metronome {
public:
    // Number of clicks of the count-in.
    unsigned noBeats;
    // The time-signature numerator given at construction, at least 2.
    unsigned divisor;
    // The click lines, owned.
    DL_LIST* playList;
    // Note number of the clicks (0-127).
    unsigned instrument;
    // Channel of the clicks, 1-16.
    unsigned channel;
    // Velocity of the clicks (0-127).
    unsigned velocity;
    // Ticks from one click to the next.
    unsigned beatDuration;
    // Null: log writes nothing.
    QR_TRACE* ptrace;
    // Tick of the count-in list at which the song comes in: one click after
    // the last click; 0 before fillCountinList or without clicks.
    unsigned long leadTick = 0;

    // A note or velocity above 127 is taken as 127, a channel outside 1-16 as
    // channel 10, so every click is a valid note message.
    Metronome(unsigned no_beats, unsigned divis, unsigned instr, unsigned chan, unsigned vel,
              unsigned beatDur);
    ~Metronome();
    Metronome(const Metronome&) = delete;
    Metronome& operator=(const Metronome&) = delete;

    DL_LIST* getPlayList() { return playList; }

    // Appends noBeats clicks from tick ts, beatDuration apart, numbered as bar
    // and beat n for click n; the event counts run from evCount. With lastFlag
    // a velocity-0 note-on ends the count-in half a beat after the last click.
    // Returns the tick after the last click.
    unsigned long makeMetroBeats(unsigned noBeats, unsigned long ts, unsigned long beatDuration,
                                 unsigned evCount, int lastFlag);
    // The same with the object's own beatDuration and counts from 0; the third
    // argument is not used.
    unsigned long makeMetroBeats(unsigned noBeats, unsigned long ts, unsigned long beatDuration,
                                 int lastFlag);

    // The count-in for a play of a song whose first line played is startLine
    // (null: at the song's beginning): the time signature and tempo in force
    // there at tick 0, then one click per beat of that signature; the list is
    // sorted.
    void fillCountinList(DL_LIST* foreignList, const DL_ELEMENT* startLine = nullptr);
    // Clicks for a whole song: noBeats clicks (beatsPerBar with the second
    // form) at the first line of every bar, with the song's tempo events
    // copied; the list is sorted.
    void fillPlayList(DL_LIST* foreignList);
    void fillPlayList(DL_LIST* foreignList, unsigned beatsPerBar);

    void log(const char* msg);

private:
    void appendClick(unsigned long ts, unsigned evCount, unsigned number, unsigned vel);
};
