#pragma once
// What every play does with its lines, the count-in's and the song's: it
// waits until the clock reaches each line, looking at `error` and reporting
// the play's position meanwhile, and sends the lines in batches of equal
// tick. The play's position is the song's actualBar and actualBeat.
//
// Threads: the player thread only.
#include <vector>

#include "engine/midibar.h"

class MIDI;
class DL_ELEMENT;

class PlayPacer {
public:
    // With cues (count-in clicks) no setting of the song acts on the lines.
    PlayPacer(MIDI& song, bool cues);

    // Where the play is: the resume place, and what the notices name.
    void place(const MidiBar& at);
    // Waits until the clock reaches tick, sending the batch before it sleeps;
    // false when the play is stopped meanwhile.
    bool waitForTick(unsigned long tick);
    // A line of tick is due: a batch of another tick goes out.
    void dueAt(unsigned long tick);
    // A due line at its position joins the batch.
    void add(DL_ELEMENT* pe, unsigned long tick, const MidiBar& at);
    void sendBatch();
    // A line sent by itself, out of turn and without its marks (the batch
    // goes first).
    void sendAlone(DL_ELEMENT* pe);
    long total() const { return total_; }

private:
    void reportPosition();

    MIDI& song_;
    const bool cues_;
    struct Due {
        DL_ELEMENT* line;
        MidiBar at;
    };
    std::vector<Due> batch_;
    unsigned long batchTick_ = 0;
    long total_ = 0;
    unsigned lastTenth_ = 0;
};
