#pragma once
// What the play does with one line: its marks, where a play begins, when a
// line is due on the clock, and the line sent as a short message with the
// playing parameters applied.
//
// Threads: the player thread only.
#include "engine/midibar.h"

class MIDI;
class DL_LIST;
class DL_ELEMENT;

namespace playline {

unsigned statusOf(const char* ev);
unsigned ritardandoOf(const char* ev);
// Marked "ss": the play passes over it.
bool isSkipped(const char* ev);
// A note-off, or a note-on of velocity 0.
bool isNoteEnd(const char* ev);
// A tempo or time-signature meta event: it acts on the play even where it is skipped.
bool isTempoOrMeter(const char* ev);
// The microseconds a quarter lasts by a tempo meta event; 0 for any other
// line, or a tempo line cut short.
unsigned long tempoOf(const char* ev);

// The first line at or after tick; null after the last line.
DL_ELEMENT* firstLineAt(DL_LIST* list, unsigned long tick);
// The song's quarter duration where the line at is reached: that of the last
// tempo line before it (the first one only, where the load options keep the
// first), or 120 bpm.
double quarterAt(const MIDI& song, DL_LIST* list, const DL_ELEMENT* at);
// The first line from `from` on that the play sounds (not marked "ss");
// `from` itself when every line after it is skipped.
DL_ELEMENT* firstPlayedLine(DL_ELEMENT* from);

// How every play begins: at 120 bpm until a line says otherwise, the lines
// before startLine sent without their notes (null: all of them, and the
// play begins with the list's first line), then the controller list. The
// line the play begins with; null for an empty list.
DL_ELEMENT* enter(MIDI& song, DL_LIST* list, DL_ELEMENT* startLine);

// The smallest clock value at which a line of this tick is due.
double dueValue(const MIDI& song, unsigned long tick);

// One line as a short message with the playing parameters applied; without
// playNoteEvents its notes are not sent, without marks its dynamics and
// ritardando marks are not acted on. A cue (a count-in click) is the
// musician's, not the song's: no setting of the song acts on it. The notices
// name the position given.
void send(MIDI& song, DL_ELEMENT* pe, const MidiBar& at, bool playNoteEvents, bool marks,
          bool cue = false);

}  // namespace playline
