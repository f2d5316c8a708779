/*
 * Provides the shared frame of the parameter dialogs. Controls are placed at fixed pixel positions
 * by the make helpers. fitTexts then measures each control's text and has makeRoomFor widen the
 * control, shift every control starting to its right by one amount, and widen the dialog. finish
 * ends the dialog with EndModal when it is modal, or else stores the code and hides it.
 * dialogNumber is the shared, lenient number reader.
 */
#include "dialogs/ParamDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/font.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/qr_lang.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ParamDialog, wxDialog)
    EVT_CLOSE(ParamDialog::OnClose)
    EVT_BUTTON(PARAM_ID_CANCEL, ParamDialog::OnButtonCancel)
wxEND_EVENT_TABLE();
// clang-format on

bool dialogNumber(const wxString& text, unsigned* value) {
    // Examples: "12ab" gives 12, "" gives 0, "-0" gives 0, "-3" fails, and "4294967296" fails.
    wxString::const_iterator it = text.begin();
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    uint64_t n = 0;
    for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        n = n * 10 + static_cast<unsigned>(*it - '0');
        // The check runs after each digit, so the 64-bit sum never exceeds about ten times
        // UINT32_MAX and cannot overflow.
        if (n > UINT32_MAX) return false;
    }
    if (negative && n != 0) return false;
    // A null value only checks the text.
    if (value) *value = static_cast<unsigned>(n);
    return true;
}

ParamDialog::ParamDialog(wxWindow* parent, QR_LANG* pLang, int titleMsg, const wxSize& size)
    : wxDialog(parent, wxID_ANY, message(pLang, titleMsg), wxDefaultPosition, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    SetBackgroundColour(wxColour(40, 255, 255));
}

ParamDialog::~ParamDialog() = default;

void ParamDialog::OnClose(wxCloseEvent&) { finish(PARAM_CLOSED); }

void ParamDialog::OnButtonCancel(wxCommandEvent&) { finish(PARAM_CANCEL); }

void ParamDialog::finish(int code) {
    // A modelessly shown dialog keeps the code for GetReturnCode and hides instead of being
    // destroyed.
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

wxString ParamDialog::message(QR_LANG* pLang, int n) {
    if (!pLang) return wxString();
    return wxString::FromUTF8(pLang->getMessage(n));
}

void ParamDialog::showBox(const wxString& text) {
    // Passing this as the parent centres the box on the dialog.
    wxMessageBox(text, "Message", wxOK | wxCENTRE, this);
}

namespace {

// Free space kept between a widened control and the next one, and right of
// the controls.
const int kGap = 10;
// A button's label with the button's frame and padding.
const int kButtonRoom = 18;
// The window manager's caption: its buttons and frame beside the title.
const int kTitleRoom = 96;

// The width control needs to show text whole.
int neededWidth(wxWindow* control, const wxString& text) {
    int extent = control->GetTextExtent(text).x;
    // Text boxes and combos ask the toolkit for the full control width, including frame and arrow.
    if (dynamic_cast<wxTextCtrl*>(control) || dynamic_cast<wxComboBox*>(control)) {
        return static_cast<wxControl*>(control)->GetSizeFromTextSize(extent).x;
    }
    if (dynamic_cast<wxButton*>(control)) return extent + kButtonRoom;
    if (dynamic_cast<wxCheckBox*>(control)) {
        // A checkbox keeps its box and spacing: its best width minus its current label's width,
        // plus the new text's width.
        return control->GetBestSize().x - control->GetTextExtent(control->GetLabel()).x + extent;
    }
    return extent;
}

}  // namespace

void ParamDialog::makeRoomFor(wxWindow* control, const wxString& text) {
    wxRect r = control->GetRect();
    int need = neededWidth(control, text);
    // Controls never shrink.
    if (need <= r.width) return;
    const int oldRight = r.x + r.width;
    // Everything that starts right of the control moves as one, so that the
    // columns of the dialog stay aligned.
    int nearest = INT_MAX;
    // This finds the left edge of the nearest control that starts at or right of the old right
    // edge.
    for (wxWindow* child : GetChildren()) {
        if (child != control && child->GetPosition().x >= oldRight) {
            nearest = std::min(nearest, child->GetPosition().x);
        }
    }
    control->SetSize(need, r.height);
    // The shift is only as much as restores kGap. Example: x = 140, need 70, nearest at 200 gives
    // 140 + 70 + 10 - 200 = 20.
    int shift = nearest == INT_MAX ? 0 : std::max(0, r.x + need + kGap - nearest);
    int right = 0;
    for (wxWindow* child : GetChildren()) {
        wxPoint at = child->GetPosition();
        // Controls left of or overlapping the old right edge stay put.
        if (shift > 0 && child != control && at.x >= oldRight) child->Move(at.x + shift, at.y);
        // GetRight is inclusive, hence the + 1.
        right = std::max(right, child->GetRect().GetRight() + 1);
    }
    wxSize client = GetClientSize();
    // The dialog only ever grows and keeps a kGap margin right of the rightmost control.
    if (right + kGap > client.x) SetClientSize(right + kGap, client.y);
}

void ParamDialog::fitTexts() {
    for (wxWindow* child : GetChildren()) {
        if (auto* combo = dynamic_cast<wxComboBox*>(child)) {
            // Every list item is fitted, so the combo is wide enough for any choice, not just the
            // current one.
            for (const wxString& item : combo->GetStrings()) makeRoomFor(combo, item);
            makeRoomFor(combo, combo->GetValue());
        } else if (auto* box = dynamic_cast<wxTextCtrl*>(child)) {
            makeRoomFor(box, box->GetValue());
        } else {
            makeRoomFor(child, child->GetLabel());
        }
    }
    // The title is measured in bold as an approximation of the caption font, and the outer size is
    // set because the caption belongs to it.
    wxFont bold = GetFont().Bold();
    int title = 0;
    GetTextExtent(GetTitle(), &title, nullptr, nullptr, nullptr, &bold);
    wxSize size = GetSize();
    if (size.x < title + kTitleRoom) SetSize(title + kTitleRoom, size.y);
}

// A text wider than the label is wrapped, and the label grows downwards so
// that no line is cut off.
wxStaticText* ParamDialog::makeLabel(const wxString& text, int x, int y, int w, int h) {
    wxStaticText* label = new wxStaticText(this, wxID_ANY, text, wxPoint(x, y), wxSize(w, h));
    if (label->GetTextExtent(text).GetWidth() > w) {
        // Wrapping only adds height; the width stays w.
        label->Wrap(w);
        int needed = label->GetBestSize().GetHeight();
        if (needed > h) label->SetSize(w, needed);
    }
    return label;
}

wxTextCtrl* ParamDialog::makeTextBox(const wxString& value, int x, int y, int w, int h) {
    return new wxTextCtrl(this, wxID_ANY, value, wxPoint(x, y), wxSize(w, h));
}

wxCheckBox* ParamDialog::makeCheckBox(const wxString& label, int x, int y, bool checked) {
    wxCheckBox* box = new wxCheckBox(this, wxID_ANY, label, wxPoint(x, y));
    box->SetValue(checked);
    return box;
}

wxButton* ParamDialog::makeButton(int id, const wxString& label, int x, int y, int w, int h) {
    return new wxButton(this, id, label, wxPoint(x, y), wxSize(w, h));
}
