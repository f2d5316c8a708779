/*
 * Checks the bar, beat and tempo typed for a new tempo event and builds the "bar:beat:bpm" string
 * that the dialog returns on OK.
 */
#include "dialogs/SetTempoDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/EventChecks.h"

namespace {

// The widest tempo a user types.
const char* const kLongestTempo = "999";

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SetTempoDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, SetTempoDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

CheckNotices checkTempoEvent(const wxString& barText, const wxString& beatText,
                             const wxString& bpmText, wxString* result, unsigned lastBar,
                             const BarBeats& beats) {
    CheckNotices notices;
    unsigned bar = 0, beat = 0, bpm = 0;
    // A bar that failed its check is passed on as 0, so the beat is still checked and gives its
    // own notice.
    bool barRead = noteBar(barText, lastBar, &bar, &notices);
    noteBeat(beatText, barRead ? bar : 0, beats, &beat, &notices);
    // The second text is chosen by the typed value: zero or less asks for a value above 0,
    // anything else outside 4 - 60000000 gives the range text.
    noteField(checkField(bpmText, "N", TEMPO_MIN_BPM, TEMPO_MAX_BPM, &bpm), "value must be numeric",
              typedNumber(bpmText) <= 0 ? "bpm value must be > 0"
                                        : "bpm value must be in range 4 - 60000000",
              &notices);
    result->clear();
    // The string is built from the parsed numbers, so "  85" becomes 85; for example, bar 1, beat
    // 1 and "85" give "1:1:85".
    if (notices.empty()) *result = wxString::Format("%u:%u:%u", bar, beat, bpm);
    return notices;
}

SetTempoDialog::SetTempoDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 140, wxSize(380, 180)),
      pLangConfig(pLang),
      pConfig(pConfiguration) {
    pStatic1 = makeLabel(message(pLang, 128), 10, 20, 100, 25);
    pTextBox1 = makeTextBox("1", 120, 20, 60, 25);
    pStatic2 = makeLabel(message(pLang, 135), 190, 20, 100, 25);
    pTextBox2 = makeTextBox("1", 300, 20, 60, 25);
    pStatic3 = makeLabel(message(pLang, 120), 10, 50, 100, 25);
    pTextBox3 = makeTextBox("85", 120, 50, 60, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 100, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 120, 100, 60, 25);
    // Widens the tempo box so three typed digits fit.
    makeRoomFor(pTextBox3, kLongestTempo);
    fitTexts();
}

SetTempoDialog::~SetTempoDialog() = default;

void SetTempoDialog::OnButtonOK(wxCommandEvent&) {
    CheckNotices notices = checkTempoEvent(pTextBox1->GetValue(), pTextBox2->GetValue(),
                                           pTextBox3->GetValue(), &result, lastBar, barBeats);
    // Returns before finish, so the dialog stays open for a correction.
    if (!notices.empty()) {
        showNotices(this, notices, pLangConfig);
        return;
    }
    finish(PARAM_OK);
}
