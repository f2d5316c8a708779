/*
 * Checks and collects a new text event's bar, beat and text. checkTextEvent works from numbers
 * already parsed, while checkTextEventFields works from the typed boxes. Both run noteText first
 * and then the bar and beat checks, so the text's box always comes before the others. OnButtonOK
 * shows every refusal at once and finishes the dialog only when there is none, leaving text, bar
 * and beat on the dialog's members.
 */
#include "dialogs/TextEventDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "base/msgsocket.h"
#include "dialogs/EditParamCheck.h"
#include "dialogs/EventChecks.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TextEventDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, TextEventDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

const char* const TEXT_EVENT_REFUSED =
    "This text cannot be used, because it contains \"=\" or a line break.";
const char* const TEXT_EVENT_TOO_LONG = "This text is too long to be sent to the player.";
const char* const TEXT_EVENT_EMPTY = "you must specify a text";

namespace {

// The box of an empty text, or of one the command cannot carry with bar and
// beat, if any.
void noteText(const wxString& text, unsigned bar, unsigned beat, std::vector<wxString>* boxes) {
    // The length measured is the UTF-8 bytes of the text plus "=bar=beat". For example, "Intro" at
    // bar 12, beat 3 gives "Intro=12=3", which is 10 bytes; with the 8 bytes of "ADDTEXT=" (sizeof
    // counts the closing null, hence the - 1) that makes 18, which is compared with
    // MSGSOCKET::MAX_CONTENT.
    wxScopedCharBuffer utf8 = text.utf8_str();
    std::string value(utf8.data(), utf8.length());
    value += "=" + std::to_string(bar) + "=" + std::to_string(beat);
    // The else-if chain gives at most one box per text: empty first, then a forbidden character,
    // and the length last.
    if (text.empty()) {
        boxes->push_back(TEXT_EVENT_EMPTY);
    } else if (text.find_first_of("=\r\n") != wxString::npos) {
        boxes->push_back(TEXT_EVENT_REFUSED);
    } else if (value.size() + sizeof("ADDTEXT=") - 1 >
               static_cast<size_t>(MSGSOCKET::MAX_CONTENT)) {
        boxes->push_back(TEXT_EVENT_TOO_LONG);
    }
}

}  // namespace

std::vector<wxString> checkTextEvent(const wxString& text, unsigned bar, unsigned beat,
                                     unsigned lastBar, const BarBeats& beats) {
    std::vector<wxString> boxes;
    noteText(text, bar, beat, &boxes);
    bool barInRange = bar >= 1 && bar <= barLimit(lastBar);
    if (!barInRange) boxes.push_back(barRangeText("bar", lastBar));
    // A bar out of range is not looked up. The beat is checked against bar 0 instead, so the
    // refusal never names the beats of a wrong bar.
    unsigned bound = barInRange ? bar : 0;
    if (beat < 1 || beat > beats.beatsIn(bound)) boxes.push_back(beats.rangeText(bound));
    return boxes;
}

std::vector<wxString> checkTextEventFields(const wxString& text, const wxString& barText,
                                           const wxString& beatText, unsigned lastBar,
                                           const BarBeats& beats, unsigned* bar, unsigned* beat) {
    CheckNotices notices;
    unsigned barRead = 0, beatRead = 0;
    bool barOk = noteBar(barText, lastBar, &barRead, &notices);
    // The beat is judged against its bar only when the bar passed; otherwise bar 0 is used, as in
    // checkTextEvent.
    bool beatOk = noteBeat(beatText, barOk ? barRead : 0, beats, &beatRead, &notices);
    // Only fields that passed overwrite the outputs, so a refused field keeps the dialog's earlier
    // value (1 at first).
    if (barOk) *bar = barRead;
    if (beatOk) *beat = beatRead;
    std::vector<wxString> boxes;
    // For a field that failed, noteText measures the length with the kept old number, not with
    // what was typed.
    noteText(text, *bar, *beat, &boxes);
    // The dialog's boxes show the checking texts alone.
    for (const CheckNotice& n : notices) boxes.push_back(n.text);
    return boxes;
}

TextEventDialog::TextEventDialog(wxWindow* parent, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 129, wxSize(480, 180)), pLangConfig(pLang), bar(1), beat(1) {
    pStatic1 = makeLabel(message(pLang, 128), 10, 20, 85, 25);
    pTextBox1 = makeTextBox("1", 100, 20, 80, 25);
    pStatic3 = makeLabel(message(pLang, 135), 200, 20, 85, 25);
    pTextBox3 = makeTextBox("1", 300, 20, 80, 25);
    pStatic2 = makeLabel(message(pLang, 129), 10, 50, 85, 25);
    pTextBox2 = makeTextBox(wxEmptyString, 100, 50, 280, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 100, 100, 80, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 200, 100, 80, 25);
    fitTexts();
}

TextEventDialog::~TextEventDialog() = default;

void TextEventDialog::OnButtonOK(wxCommandEvent&) {
    // The text is stored before the checks, so the member holds the typed text even when the OK is
    // refused.
    text = pTextBox2->GetValue();
    std::vector<wxString> boxes = checkTextEventFields(
        text, pTextBox1->GetValue(), pTextBox3->GetValue(), lastBar, barBeats, &bar, &beat);
    // Every box is shown, and the dialog closes only when the list is empty.
    for (const wxString& box : boxes) showBox(box);
    if (boxes.empty()) finish(PARAM_OK);
}
