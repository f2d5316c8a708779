#pragma once
// The event editor's work on its own copy of a song, without widgets: walking
// the note events, changing, inserting, deleting and joining them, and writing
// the result as a dump. Runs on the GUI thread inside the editor dialog.
#include <wx/string.h>

#include <initializer_list>
#include <string>

#include "dialogs/EventChecks.h"

class DL_LIST;
class DL_ELEMENT;
class QR_TRACE;

// A box's text counts as a number when it is not empty and holds only digits
// and the signs + and -; its value is then typedNumber's.
bool boxNumber(const wxString& text, long long* value);

// The texts of the editor's boxes, as the user typed them.
struct EventBoxes {
    wxString bar = "1";
    wxString beat = "1";
    wxString tick = "1000";
    wxString type = "Note On";
    wxString note = "65";
    wxString velocity = "85";
    wxString channel = "1";
};

// Readers of the boxes: the number, or the default when the box holds none.
unsigned boxBar(const EventBoxes& boxes);
unsigned boxBeat(const EventBoxes& boxes);
unsigned long boxTimestamp(const EventBoxes& boxes);
unsigned boxVelocity(const EventBoxes& boxes);
// Low 7 bits.
unsigned boxNote(const EventBoxes& boxes);
// 0-based channel 0 to 15; below 1 counts as 1, above 16 as 16.
unsigned boxChannel(const EventBoxes& boxes);
// 0x80 for the type text "Off", 0x90 for any other.
unsigned boxStatus(const EventBoxes& boxes);

// The bar and beat NewBar moves to: each box one whole number, blanks around
// it allowed. The error of the first box that holds anything else, empty
// when both were read.
std::string newBarPosition(const EventBoxes& boxes, unsigned* bar, unsigned* beat);

// What the boxes show for one event line.
struct EventView {
    wxString bar, beat, tick, line, velocity, note, noteName, type, channel;
};
EventView viewOf(const char* line);

class EventEditing {
public:
    // The editor's list, owned; the current event or null.
    DL_LIST* pEvents;
    DL_ELEMENT* pe = nullptr;
    // From the dump's header once it was read; these values until then.
    int division = 240;
    int noTracks = 1;
    // Not owned; null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    EventEditing();
    ~EventEditing();
    EventEditing(const EventEditing&) = delete;
    EventEditing& operator=(const EventEditing&) = delete;

    // Reads the dump and makes its first note event current. The line count
    // of readDump; at most 0 when nothing was read (the list stays empty).
    int load(const char* dumpName);

    // The next (previous) note event after (before) the current one, of one
    // channel when oneChannel is set; past the last match none is current.
    void next(bool oneChannel, unsigned channel);
    void previous(bool oneChannel, unsigned channel);
    // The first note event at or after bar:beat (beat 0 reads as 1). In a bar
    // of the song, a beat past the bar's last is refused with the box of the
    // inserting dialogs and the current event stays; a bar past the song's
    // last takes any beat. No notice when it moved.
    CheckNotices newBar(unsigned bar, unsigned beat);

    // The edits give "" when done (or when there is nothing to do) and the
    // text of a box otherwise; a refused edit changes nothing.
    //
    // Writes the numbers of the note, velocity, channel and tick boxes into
    // the current note event; an empty box is skipped, a box that holds
    // anything but one number (an optional sign and digits) or a number its
    // column cannot take refuses the edit. The note
    // stays whole: its other line takes the pitch and channel, and a moved
    // note-on takes its end along. A new tick re-sorts the list and gives the
    // moved lines the bar and beat of their tick.
    std::string modify(const EventBoxes& boxes);
    // Inserts the event of the boxes before the current one (at the end when
    // there is none, making the new line current) and re-sorts; the boxes are
    // checked as Modify checks them, an empty one gives its reader's default.
    // A sounding
    // note-on gets its note-off a quarter note later. The new lines take the
    // bar and beat of their tick.
    std::string insert(const EventBoxes& boxes);
    // Removes the current note (both its lines); the next note event becomes
    // current.
    void remove();
    // Joins the current note with the next one of the same pitch on its
    // channel; "Legato ok" when done.
    std::string legato();

    // Writes the list as a dump: writeDump's result.
    int write(const char* dumpName);

    // Length of a note that Insert makes: a quarter note (division ticks).
    unsigned long noteLength() const;

private:
    void trace(const char* text, const char* value = nullptr);
    // The ticks and event counts order the list; equal lines keep their order.
    void sort();
    void placeAfterEndingLines(DL_ELEMENT* noteOn, DL_ELEMENT* ownEnd);
    void placeBeforeStartingLines(DL_ELEMENT* noteEnd, DL_ELEMENT* ownStart);
    // The other line of a note: a note-on's end, or the note-on that a
    // note end ends; null when there is none.
    DL_ELEMENT* partnerOf(DL_ELEMENT* line);
    // Gives the lines the bar and beat of their tick; null entries are skipped.
    void number(std::initializer_list<DL_ELEMENT*> lines);
};

// Texts of the editor's boxes.
extern const char* const LEGATO_OK;
extern const char* const LEGATO_NOT_ON_NOTE_ON;
extern const char* const LEGATO_NO_NEXT;
extern const char* const LEGATO_NOT_SAME;
extern const char* const LEGATO_NO_NOTE_OFF;
