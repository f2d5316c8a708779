#pragma once
// The window's parameter dialogs driven as a user would: an expectation that
// hands the dialog to the test, the three ways a user ends it, and one that
// fills its boxes and then ends it.
#include <wx/dialog.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <ostream>
#include <utility>

#include "dialogs/CopyChannelDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/ParamDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "tests/app/gui_env.h"

namespace guitest {

// The code a dialog keeps while OK has not ended it.
const int kStillOpen = -999;

// A press of the dialog's button id; fails when the dialog has no such
// button or a user could not press it.
inline void click(wxDialog* dialog, int id) { pressButton(dialog, id); }

// Presses OK; the dialog's code, kStillOpen when a check kept it open.
inline int pressOk(wxDialog* dialog) {
    dialog->SetReturnCode(kStillOpen);
    click(dialog, PARAM_ID_OK);
    return dialog->GetReturnCode();
}

// How the user ends a dialog.
enum class End { Ok, Cancel, CloseBox };

inline std::ostream& operator<<(std::ostream& out, End end) {
    return out << (end == End::Ok ? "OK" : end == End::Cancel ? "Cancel" : "close box");
}

// Ends the dialog as the user would; its code (kStillOpen when OK's checks
// kept it open).
inline int endDialog(wxDialog* dialog, End end) {
    switch (end) {
        case End::Ok:
            return pressOk(dialog);
        case End::Cancel:
            click(dialog, PARAM_ID_CANCEL);
            break;
        case End::CloseBox:
            dialog->Close();
            break;
    }
    return dialog->GetReturnCode();
}

// The window's dialog of type D, driven by act, which returns ShowModal's code.
template <class D>
class Drive : public wxExpectModalBase<D, Drive<D>> {
public:
    explicit Drive(std::function<int(D*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(D* dlg) const override { return act_(dlg); }

private:
    std::function<int(D*)> act_;
};

// The end-bar box of the dialogs that take their preset from [aux] tobar.
inline wxTextCtrl* endBarBox(SetVolumeDialog* d) { return d->pTextBox3; }
inline wxTextCtrl* endBarBox(LegatoDialog* d) { return d->pTextBox3; }
inline wxTextCtrl* endBarBox(CopyChannelDialog* d) { return d->pTextBoxToBar; }
template <class D>
wxTextCtrl* endBarBox(D*) {
    return nullptr;
}

// The dialog of type D: fill types into its boxes, then it ends as `end`
// says. *preset receives the end-bar box as the dialog opened.
template <class D>
Drive<D> expectEdit(End end, std::function<void(D*)> fill = nullptr, wxString* preset = nullptr) {
    return Drive<D>([end, fill, preset](D* d) {
        wxTextCtrl* box = endBarBox(d);
        if (preset && box) *preset = box->GetValue();
        if (fill) fill(d);
        return endDialog(d, end);
    });
}

}  // namespace guitest
