#pragma once
// What the checks of the event dialogs (tempo, time signature, program change,
// controller) share: reading a typed number against its range, and the boxes
// a failed check shows. No widgets, so the checks run without a display.
#include <wx/string.h>

#include <vector>

class BarBeats;
class ParamDialog;
class QR_LANG;

// One box of a failed check: the text of message `message` followed by
// `text` (a checking text after message 106, or nothing).
struct CheckNotice {
    int message = 0;
    wxString text;

    bool operator==(const CheckNotice& other) const {
        return message == other.message && text == other.text;
    }
};
using CheckNotices = std::vector<CheckNotice>;

// A checking text shown after message 106.
CheckNotice syntaxNotice(const wxString& text);
// A message number shown alone.
CheckNotice messageNotice(int message);

// The box's text with the messages of pLang.
wxString noticeText(const CheckNotice& notice, QR_LANG* pLang);
// Shows the boxes one after another on the dialog.
void showNotices(ParamDialog* dialog, const CheckNotices& notices, QR_LANG* pLang);

// Outcome of reading one box.
enum FieldCheck { FIELD_OK, FIELD_SYNTAX, FIELD_RANGE };

// The number typed in text: an optional sign and the leading digits, reading
// stops at the first other character, 0 when no digit comes first. Numbers
// beyond +-10^12 are held at that bound, so a huge number stays huge.
long long typedNumber(const wxString& text);

// text must pass midiUtils::syntaxCheck of type (an empty text fails) and
// its number lie in lo..hi; *value takes the number only when both hold.
FieldCheck checkField(const wxString& text, const char* type, long long lo, long long hi,
                      unsigned* value);

// Adds the notice of a check's outcome: syntaxText after FIELD_SYNTAX,
// rangeText after FIELD_RANGE. True for FIELD_OK.
bool noteField(FieldCheck check, const char* syntaxText, const char* rangeText,
               CheckNotices* notices);

// One whole number typed in a box, blanks around it allowed, within lo..hi:
// the check of every bar, beat and channel box. FIELD_SYNTAX for anything
// else ("2-3", "+2", "-1", "2x", "2 3", ""), FIELD_RANGE for other numbers;
// *value takes the number only when both hold.
FieldCheck checkWholeNumber(const wxString& text, long long lo, long long hi, unsigned* value);

// The bar of a position: a whole number in 1 - barLimit(lastBar); the notice
// of a failure ("bar must be numeric" or the range).
bool noteBar(const wxString& text, unsigned lastBar, unsigned* value, CheckNotices* notices);

// The beat of a position in bar (0 when the bar was not read): a whole
// number within the beats of that bar; the notice of a failure.
bool noteBeat(const wxString& text, unsigned bar, const BarBeats& beats, unsigned* value,
              CheckNotices* notices);

// One channel typed in a box: one whole number (blanks around it aside) in
// 1 - 16, or 99 when allowAll. FIELD_SYNTAX for anything else that is no
// such number ("1-2", "2 3", "+3"), FIELD_RANGE for other numbers.
FieldCheck checkChannel(const wxString& text, bool allowAll, unsigned* value);
