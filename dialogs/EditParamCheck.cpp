/*
 * Shared field checks for the parameter-string dialogs. Each ParamCheck field method either
 * appends its separator and the number in plain digits to result, or pushes one box, so boxes keep
 * the order of the calls. A caller checks every field, then calls orderBox, then finish.
 * applyParamCheck turns the outcome into dialog actions. The free helpers give the bar limit, the
 * range texts and the end-bar preset.
 */
#include "dialogs/EditParamCheck.h"

#include <cstdint>
#include <string>

#include "base/inifilewx.h"
#include "dialogs/EventChecks.h"
#include "dialogs/ParamDialog.h"
#include "engine/midiutils.h"

void ParamCheck::finish() {
    // Any box clears the result, because a partial string lacks the failed fields.
    if (!ok()) {
        result.clear();
    } else if (result.length() > PARAM_RESULT_MAX) {
        result.clear();
        // The added box makes ok() false, so applyParamCheck keeps the dialog open.
        plainBox(TEXT_PARAMS_TOO_LONG);
    }
}

bool ParamCheck::barBeatField(const wxString& text, const char* separator, const char* what,
                              unsigned* number) {
    unsigned n = 0;
    // Zero passes here; start bars and beats get their lower bound from their callers, and an end
    // bar 0 is caught only by orderBox.
    FieldCheck check = checkWholeNumber(text, 0, UINT32_MAX, &n);
    if (check == FIELD_SYNTAX) syntaxBox(wxString(what) + " must be numeric");
    if (check == FIELD_RANGE) plainBox(outOfRange(what));
    if (check != FIELD_OK) return false;
    // The number is appended before the callers' range checks. A later range failure adds a box,
    // and finish then clears the string.
    result += separator + wxString::Format("%u", n);
    if (number) *number = n;
    return true;
}

bool ParamCheck::startBarField(const wxString& text, const char* separator, const char* what,
                               unsigned lastBar, unsigned* number) {
    unsigned n = 0;
    if (!barBeatField(text, separator, what, &n)) return false;
    // For example, with lastBar 12 the text "13" gives "start bar must be in range 1 - 12"; with
    // lastBar 0 the limit is 9999.
    if (n < 1 || n > barLimit(lastBar)) {
        syntaxBox(barRangeText(what, lastBar));
        return false;
    }
    if (number) *number = n;
    return true;
}

bool ParamCheck::beatField(const wxString& text, const char* separator, const char* what,
                           unsigned bar, const BarBeats& beats, unsigned* number) {
    unsigned n = 0;
    if (!barBeatField(text, separator, what, &n)) return false;
    // For example, in a 3/4 bar the beat "4" gives "<what> must be in range 1 - 3".
    if (n < 1 || n > beats.beatsIn(bar)) {
        syntaxBox(std::string(what) + " must be in range 1 - " +
                  std::to_string(beats.beatsIn(bar)));
        return false;
    }
    if (number) *number = n;
    return true;
}

Stretch ParamCheck::stretchFields(const wxString& startBar, const wxString& startBeat,
                                  const wxString& endBar, const wxString& endBeat, const char* lead,
                                  const char* middle, const char* prefix, unsigned lastBar,
                                  const BarBeats& beats) {
    const std::string p(prefix);
    Stretch s;
    bool startRead = startBarField(startBar, lead, (p + "start bar").c_str(), lastBar, &s.startBar);
    // s.startBar is still 0 when the start bar failed, since startBarField sets it only on
    // success.
    bool startBeatRead =
        beatField(startBeat, ":", (p + "start beat").c_str(), s.startBar, beats, &s.startBeat);
    // The end bar is not bounded by lastBar.
    bool endRead = barBeatField(endBar, middle, (p + "end bar").c_str(), &s.endBar);
    bool endBeatRead =
        beatField(endBeat, ":", (p + "end beat").c_str(), s.endBar, beats, &s.endBeat);
    // barsRead lets orderBox compare the bars even when a beat failed.
    s.barsRead = startRead && endRead;
    s.read = s.barsRead && startBeatRead && endBeatRead;
    return s;
}

void ParamCheck::orderBox(const Stretch& s) {
    if (!s.barsRead) return;
    if (s.endBar < s.startBar) {
        plainBox("Error: start bar > end bar");
    } else if (s.read && s.endBar == s.startBar && s.endBeat < s.startBeat) {
        plainBox("Error: start beat > end beat");
    }
}

bool ParamCheck::channelField(const wxString& text, const char* separator, const char* what,
                              bool allowAll, unsigned* number) {
    unsigned n = 0;
    FieldCheck check = checkChannel(text, allowAll, &n);
    if (check == FIELD_SYNTAX) syntaxBox(wxString(what) + " must be numeric");
    // Unlike barBeatField, an out-of-range channel gets a syntax box.
    if (check == FIELD_RANGE) syntaxBox(wxString(what) + " must be in range 1 - 16");
    if (check != FIELD_OK) return false;
    result += separator + wxString::Format("%u", n);
    if (number) *number = n;
    return true;
}

wxString outOfRange(const wxString& what) { return what + " is out of range"; }

unsigned barLimit(unsigned lastBar) {
    // Values above MAX_BAR are also capped, so the limit never exceeds MAX_BAR.
    return lastBar == 0 || lastBar > midiUtils::MAX_BAR ? midiUtils::MAX_BAR : lastBar;
}

std::string barRangeText(const char* what, unsigned lastBar) {
    return std::string(what) + " must be in range 1 - " + std::to_string(barLimit(lastBar));
}

wxString endBarPreset(IniFileWx* pConfig) {
    wxString preset = "1";
    if (pConfig != nullptr) {
        wxString tobar = pConfig->get(wxString("aux"), wxString("tobar"));
        // Left(31) caps a long configured value.
        if (!tobar.empty()) preset = tobar.Left(31);
    }
    return preset;
}

void applyParamCheck(ParamDialog* dialog, QR_LANG* pLang, const ParamCheck& check,
                     wxString* result) {
    *result = check.result;
    for (const ParamBox& box : check.boxes) {
        // Syntax boxes get message 106 in front of their text.
        dialog->showBox(box.syntax ? ParamDialog::message(pLang, 106) + box.text : box.text);
    }
    if (check.ok()) dialog->finish(PARAM_OK);
}
