/*
 * Computes the end tick with song.tickAfter; an end before start becomes the whole start bar.
 */
#include "engine/playstate.h"

#include "engine/midi.h"

PlayEnd::PlayEnd(const MIDI& song, const MidiBar& start, const MidiBar& end)
    : tick(song.tickAfter(song.events,
                          end < start ? MidiBar(start.bar, MidiBar::WHOLE_BAR) : end)) {}
