/*
 * Asks for the bar, beat, channel and program of a new program change. The program can come from
 * an editable list of instruments read from a file. On OK, programText takes the list's leading
 * token, or the program box when the list is empty. checkProgramChange then validates all four
 * texts and stores them into the ProgramChange base of this dialog. Any error keeps the dialog
 * open with message 122.
 */
#include "dialogs/ProgramChangeDialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "dialogs/EditParamCheck.h"
#include "dialogs/EventChecks.h"
#include "engine/midiutils.h"
#include "platform/text.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ProgramChangeDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, ProgramChangeDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

const char* const INSTRUMENTS_FILE = "./instruments.ini";

namespace {

// The beat is capped at 16 even when the bar has more beats.
const unsigned kMaxBeat = 16;
const unsigned kMaxChannel = 16;
// The programs 1 - 128 of General MIDI, as the instrument file numbers them.
const unsigned kMaxProgram = 128;
const int kBadValues = 122;

}  // namespace

std::vector<wxString> readInstrumentList(const std::string& path) {
    // The leading empty item lets the user pick no instrument, so programText falls back to the
    // program box.
    std::vector<wxString> items(1);
    // Binary mode keeps carriage returns, which are cut off below.
    std::ifstream in(path, std::ios::binary);
    if (!in) return items;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        line = line.substr(0, line.find_first_of("\r\n"));
        items.push_back(wxString::FromUTF8(platform::decodeText(line)));
        // With a trailing newline the loop ends without an empty item: "1 Piano\n2 Bright\n" gives
        // "", "1 Piano", "2 Bright".
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

wxString programText(const wxString& listText, const wxString& programBox) {
    if (listText.empty()) return programBox;
    // "1 Piano" gives "1"; a text without a blank is returned whole.
    return listText.BeforeFirst(' ');
}

int checkProgramChange(const wxString& bar, const wxString& beat, const wxString& channel,
                       const wxString& program, ProgramChange* values, unsigned lastBar,
                       const BarBeats& beats) {
    int errors = 0;
    unsigned maxBeat = kMaxBeat;
    if (checkWholeNumber(bar, 1, barLimit(lastBar), &values->startBar) == FIELD_OK) {
        // A failed bar leaves the beat limit at 16.
        maxBeat = std::min(kMaxBeat, beats.beatsIn(values->startBar));
    } else {
        ++errors;
    }
    if (checkWholeNumber(beat, 1, maxBeat, &values->startBeat) != FIELD_OK) ++errors;
    if (checkWholeNumber(channel, 1, kMaxChannel, &values->channel) != FIELD_OK) ++errors;
    if (checkField(program, "U", 1, kMaxProgram, &values->progNo) != FIELD_OK) ++errors;
    return errors;
}

ProgramChangeDialog::ProgramChangeDialog(wxWindow* parent, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 125, wxSize(280, 290)), pLangConfig(pLang) {
    pStatic1 = makeLabel(message(pLang, 10), 20, 20, 100, 25);
    pTextBox1 = makeTextBox("1", 150, 20, 100, 25);
    pStatic2 = makeLabel(message(pLang, 26), 20, 50, 100, 25);
    pTextBox2 = makeTextBox("1", 150, 50, 100, 25);
    pStatic3 = makeLabel(message(pLang, 27), 20, 80, 100, 25);
    pTextBox3 = makeTextBox("1", 150, 80, 100, 25);
    pStatic4 = makeLabel(message(pLang, 28), 20, 110, 100, 25);
    pTextBox4 = makeTextBox("1", 150, 110, 100, 25);
    // Not read-only, so text typed into the list is also passed to programText.
    pCombo1 = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(150, 140), wxSize(100, 25), 0,
                             nullptr, wxCB_DROPDOWN);
    for (const wxString& item : readInstrumentList(platform::toLocalPath(INSTRUMENTS_FILE))) {
        pCombo1->Append(item);
    }
    pStatic5 = makeLabel(message(pLang, 29), 20, 170, 225, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 20, 220, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 150, 220, 60, 25);
    fitTexts();
}

ProgramChangeDialog::~ProgramChangeDialog() = default;

void ProgramChangeDialog::OnButtonOK(wxCommandEvent&) {
    int errors = checkProgramChange(
        pTextBox1->GetValue(), pTextBox2->GetValue(), pTextBox3->GetValue(),
        programText(pCombo1->GetValue(), pTextBox4->GetValue()), this, lastBar, barBeats);
    if (errors > 0) {
        showBox(message(pLangConfig, kBadValues));
        return;
    }
    finish(PARAM_OK);
}
