#pragma once
// Checks shared by the dialogs that build a parameter string from their boxes
// (volume change, legato, channel copy): the boxes a failed OK shows and the
// end-bar preset. Typed numbers are read as the event dialogs read them
// (dialogs/EventChecks.h). No widgets here, so the checks run without a
// display.
#include <wx/string.h>

#include <string>
#include <vector>

#include "engine/barbeats.h"

class IniFileWx;
class ParamDialog;
class QR_LANG;

// One message box of a failed OK: a syntax box shows message 106 in front of
// its text, a plain box the text alone.
struct ParamBox {
    wxString text;
    bool syntax;
    bool operator==(const ParamBox& o) const { return text == o.text && syntax == o.syntax; }
};

// A stretch of bars as a check read its four boxes; a number whose box
// failed its check stays 0.
struct Stretch {
    unsigned startBar = 0, startBeat = 0, endBar = 0, endBeat = 0;
    // Both bars passed; both bars and both beats passed.
    bool barsRead = false;
    bool read = false;
};

// What an OK leaves: the parameter string when every field passed, else an
// empty string and one box per failed check, in the order of the checks.
struct ParamCheck {
    wxString result;
    std::vector<ParamBox> boxes;
    bool ok() const { return boxes.empty(); }

    void syntaxBox(const wxString& text) { boxes.push_back({text, true}); }
    void plainBox(const wxString& text) { boxes.push_back({text, false}); }
    // A bar or beat: one whole number (checkWholeNumber) that fits 32 bits.
    // When it passes, separator and the number in plain digits (what the
    // server reads) are appended and *number (if given) takes the value;
    // otherwise the syntax box "<what> must be numeric" or the plain box of
    // outOfRange(what).
    bool barBeatField(const wxString& text, const char* separator, const char* what,
                      unsigned* number);
    // A start bar: as barBeatField, and in 1 - barLimit(lastBar) (the syntax
    // box of barRangeText then).
    bool startBarField(const wxString& text, const char* separator, const char* what,
                       unsigned lastBar, unsigned* number);
    // A beat of bar (0 when the bar was not read): as barBeatField, and one
    // that the bar has (the syntax box "<what> must be in range 1 - <beats>").
    bool beatField(const wxString& text, const char* separator, const char* what, unsigned bar,
                   const BarBeats& beats, unsigned* number);
    // The four boxes of a stretch in this order, their names prefix followed
    // by "start bar", "start beat", "end bar" and "end beat": the start bar
    // after lead (startBarField), the start beat after ":", the end bar after
    // middle (barBeatField: past the song the stretch reaches to its end),
    // the end beat after ":"; each beat one its bar has.
    Stretch stretchFields(const wxString& startBar, const wxString& startBeat,
                          const wxString& endBar, const wxString& endBeat, const char* lead,
                          const char* middle, const char* prefix, unsigned lastBar,
                          const BarBeats& beats);
    // The plain box of a stretch whose start lies after its end: "Error:
    // start bar > end bar", or inside one bar "Error: start beat > end beat".
    // Only numbers that were read are compared: a failed one has its own box.
    void orderBox(const Stretch& stretch);
    // One channel, 1 - 16 or 99 when allowAll (checkChannel): the syntax box
    // "<what> must be numeric" for anything but one whole number, "<what>
    // must be in range 1 - 16" for other numbers.
    bool channelField(const wxString& text, const char* separator, const char* what, bool allowAll,
                      unsigned* number);
    // Empties the result after a failed check; refuses a result too long for
    // one command frame.
    void finish();
};

// Longest parameter string that still travels in one command frame.
const size_t PARAM_RESULT_MAX = 999900;
// Plain box of a parameter string longer than that.
const char* const TEXT_PARAMS_TOO_LONG = "the values are too long to be sent";

// Plain box of a number that passed its syntax check but cannot be used.
wxString outOfRange(const wxString& what);

// The highest bar an edit may name: lastBar, or 9999 while it is 0 (unknown).
unsigned barLimit(unsigned lastBar);
// "<what> must be in range 1 - <barLimit(lastBar)>".
std::string barRangeText(const char* what, unsigned lastBar);

// The end-bar preset: [aux] tobar cut to 31 characters, "1" when it is empty
// or missing.
wxString endBarPreset(IniFileWx* pConfig);

// Ends an OK of dialog: *result becomes the check's result, the boxes are
// shown one after the other, and a check that passed closes the dialog.
void applyParamCheck(ParamDialog* dialog, QR_LANG* pLang, const ParamCheck& check,
                     wxString* result);
