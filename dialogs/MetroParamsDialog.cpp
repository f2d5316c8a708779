/*
 * Checks the metronome's bar count, time signature "n/d" and tempo, and writes the parsed numbers
 * straight into the MetroParams fields it is given. Every check runs and adds to an error count
 * instead of stopping at the first failure. OK passes the dialog itself as those fields and shows
 * a single message when any error was counted; otherwise it finishes with PARAM_OK.
 */
#include "dialogs/MetroParamsDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>

#include "dialogs/EventChecks.h"
#include "engine/midiutils.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MetroParamsDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, MetroParamsDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

const unsigned kMaxBars = midiUtils::MAX_BAR;
const unsigned kMaxNumerator = 255;
const unsigned kMaxDenominator = 16;
const unsigned kMinBpm = 5;
const unsigned kMaxBpm = 300;
const int kLabelWidth = 125;

// Digits only, and a value that fits.
bool unsignedField(const wxString& text, unsigned* value) {
    // The syntax check rejects signs and other characters; dialogNumber then rejects a value too
    // large for unsigned.
    return midiUtils::syntaxCheck(text, "U", 0) && dialogNumber(text, value);
}

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, so 8 passes, while 6 & 5 is 4, so 6 fails.
bool powerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

int checkMetroParams(const wxString& bars, const wxString& measure, const wxString& tempo,
                     MetroParams* params) {
    int errors = 0;
    // A failed parse and an out-of-range value can both count, so one bad box can add two errors;
    // only a count above zero matters.
    if (checkWholeNumber(bars, 0, UINT32_MAX, &params->noBars) != FIELD_OK) ++errors;
    if (params->noBars < 1 || params->noBars > kMaxBars) ++errors;

    // With the slash added, "3/8" gives the fields "3" and "8". A plain "4" leaves the second
    // field empty, which counts as an error.
    std::string text = std::string(measure.utf8_str()) + "/";
    unsigned* parts[2] = {&params->zaehler, &params->nenner};
    for (int i = 0; i < 2; ++i) {
        wxString field = wxString::FromUTF8(midiUtils::getField(text.c_str(), i, '/'));
        if (field.empty() || !unsignedField(field, parts[i])) ++errors;
    }
    // The numerator must be 2 to 255, so "1/4" is refused.
    if (params->zaehler <= 1 || params->zaehler > kMaxNumerator) ++errors;
    // The denominators that pass are 1, 2, 4, 8 and 16.
    if (params->nenner == 0 || params->nenner > kMaxDenominator || !powerOfTwo(params->nenner)) {
        ++errors;
    }

    if (!unsignedField(tempo, &params->bpm)) ++errors;
    if (params->bpm < kMinBpm || params->bpm > kMaxBpm) ++errors;
    return errors;
}

MetroParamsDialog::MetroParamsDialog(wxWindow* parent, QR_LANG* pLang, unsigned bpmProposed)
    : ParamDialog(parent, pLang, 121, wxSize(280, 200)), pLangConfig(pLang) {
    bpm = bpmProposed;
    // The labels take the room up to their fields, so that a text such as
    // "Time signature:" stays on one line.
    pStatic1 = makeLabel(message(pLang, 118), 20, 20, kLabelWidth, 25);
    pTextBox1 = makeTextBox("64", 150, 20, 100, 25);
    pStatic2 = makeLabel(message(pLang, 12), 20, 50, kLabelWidth, 25);
    pTextBox2 = makeTextBox("4/4", 150, 50, 100, 25);
    pStatic3 = makeLabel(message(pLang, 120), 20, 80, kLabelWidth, 25);
    pTextBox3 = makeTextBox(wxString::Format("%u", bpmProposed), 150, 80, 100, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 20, 130, 60, 20);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 150, 130, 60, 20);
    fitTexts();
}

MetroParamsDialog::~MetroParamsDialog() = default;

void MetroParamsDialog::OnButtonOK(wxCommandEvent&) {
    int errors =
        checkMetroParams(pTextBox1->GetValue(), pTextBox2->GetValue(), pTextBox3->GetValue(), this);
    if (errors > 0) {
        // The dialog stays open after this message, however many errors were counted.
        showBox(message(pLangConfig, 122));
        return;
    }
    finish(PARAM_OK);
}
