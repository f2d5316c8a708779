/*
 * Checks the typed bar and time signature and turns them into the command string
 * "bar,numerator/denominator" that the time-signature dialog returns. checkMeasureEvent does the
 * checking and builds the string. The dialog's OK handler shows the notices it gives and closes
 * only when a string came back.
 */
#include "dialogs/SetMeasureDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// clang-format off
wxBEGIN_EVENT_TABLE(SetMeasureDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, SetMeasureDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

const unsigned kMaxNumerator = 255;
const unsigned kMaxDenominator = 32;
const unsigned kDefaultNumerator = 2;
const unsigned kDefaultDenominator = 4;
// Message number of the notice for any signature that cannot be used.
const int kBadValues = 122;

// n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 is 0, but 6 &
// 5 is 4.
bool powerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

// One half of the signature: empty gives fallback, else digits within 1..max.
bool signaturePart(const wxString& text, unsigned fallback, unsigned max, unsigned* value) {
    if (text.empty()) {
        *value = fallback;
        return true;
    }
    return checkField(text, "U", 1, max, value) == FIELD_OK;
}

}  // namespace

CheckNotices checkMeasureEvent(const wxString& barText, const wxString& signature, wxString* result,
                               unsigned lastBar) {
    CheckNotices notices;
    // Cleared first, so every early return and every failed check leaves the result empty.
    result->clear();
    unsigned bar = 0;
    bool ok = noteBar(barText, lastBar, &bar, &notices);
    // An empty signature gets only the signature notice, and the halves are not read, but the bar
    // notice is already in the list.
    if (signature.empty()) {
        notices.push_back(messageNotice(kBadValues));
        return notices;
    }
    // With no slash, the whole text is the numerator and the denominator is empty: "3" gives 3/4,
    // "/8" gives 2/8.
    wxString numText = signature.BeforeFirst('/');
    wxString denText = signature.AfterFirst('/');
    unsigned numerator = 0, denominator = 0;
    if (!signaturePart(numText, kDefaultNumerator, kMaxNumerator, &numerator) ||
        !signaturePart(denText, kDefaultDenominator, kMaxDenominator, &denominator) ||
        !powerOfTwo(denominator)) {
        notices.push_back(messageNotice(kBadValues));
        ok = false;
    }
    // A failed bar check alone also leaves the result empty, with only the bar's notice given.
    if (ok) *result = wxString::Format("%u,%u/%u", bar, numerator, denominator);
    return notices;
}

SetMeasureDialog::SetMeasureDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 141, wxSize(220, 160)),
      pLangConfig(pLang),
      pConfig(pConfiguration) {
    pStatic1 = makeLabel(message(pLang, 10), 10, 10, 120, 25);
    pTextBox1 = makeTextBox("1", 140, 10, 60, 25);
    pStatic2 = makeLabel(message(pLang, 12), 10, 40, 120, 25);
    pTextBox2 = makeTextBox("4/4", 140, 40, 60, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 90, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 90, 60, 25);
    fitTexts();
}

SetMeasureDialog::~SetMeasureDialog() = default;

// Notices are shown first, and the dialog stays open whenever the result came back empty.
void SetMeasureDialog::OnButtonOK(wxCommandEvent&) {
    CheckNotices notices =
        checkMeasureEvent(pTextBox1->GetValue(), pTextBox2->GetValue(), &result, lastBar);
    showNotices(this, notices, pLangConfig);
    if (!result.empty()) finish(PARAM_OK);
}
