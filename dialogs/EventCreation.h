#pragma once
// The event creator's work without widgets: reading its boxes, adding note
// groups to its own event list and writing that list as a one-track song
// (4/4, 240 ticks per quarter). Runs on the GUI thread inside the dialog.
#include <wx/string.h>

#include <string>

class DL_LIST;
class QR_TRACE;

// The texts of the creator's boxes, as the user typed them.
struct CreatorBoxes {
    wxString note = "c";
    wxString octave = "0";
    wxString duration = "1/4";
    wxString velocity = "75";
    wxString channel = "1";
    wxString repeat = "1";
    bool chord = false;
};

// Readers of the boxes: the value, or the default when the box holds none.
// Low 7 bits; below 0 counts as 0.
int creatorVelocity(const wxString& text);
// 0-based channel; below 1 counts as 1, above 16 as 16.
int creatorChannel(const wxString& text);
// Ticks of "1/n": division x 4 / n for n of 1 to 64 (powers of two), else
// division.
int creatorDuration(const wxString& text, int division);
// Below 1 counts as 1; 1 when the box holds no number.
long long creatorRepeatCount(const wxString& text);
// The note number of a name ("c" to "b", "c#", "eb", "h" ...; 60 to 71) or
// of a number, moved by the octave (octave 0 holds middle C, -1 is the
// octave below). False, with *error set, for a name that is not known, an
// octave that is no number, or a note outside 0 to 127.
bool creatorNote(const wxString& noteText, const wxString& octaveText, int* note,
                 std::string* error);

extern const char* const CREATOR_REPEAT_NOT_NUMERIC;

class EventCreation {
public:
    // The created lines in the order they were made; owned.
    DL_LIST* pEvents;
    int division = 240;
    int noTracks = 1;
    unsigned eventCount = 0;
    unsigned long timestamp = 0;
    unsigned long lastTimestamp = 0;
    unsigned eventsSaved = 0;
    unsigned eventsPrepared = 1;
    // Not owned; null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    EventCreation();
    ~EventCreation();
    EventCreation(const EventCreation&) = delete;
    EventCreation& operator=(const EventCreation&) = delete;

    // repCount times a note-on and, durTicks - 4 later, its note-off.
    void saveEvent(unsigned note, unsigned channel, unsigned velocity, unsigned durTicks,
                   unsigned repCount);

    // Adds the group the boxes describe (a chord starts where the group
    // before started): "" when added, else the text of a box and nothing
    // added. Next asks for a number in the repeat box; OK does not.
    std::string addGroup(const CreatorBoxes& boxes, bool repeatMustBeNumber);

    // Sorts the lines by tick, numbers bars and beats and writes the dump:
    // writeDump's result.
    int write(const char* dumpName);

private:
    void trace(const char* text);
};
