#pragma once
// Helpers of the tests of the window's velocity, legato and channel-copy
// commands: menu commands, the end of a test's window, and an expectation that
// fills one of the three dialogs and ends it as a user would.
#include <wx/app.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <utility>

#include "app/MidiWin.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "tests/app/gui_env.h"

namespace guitest {

inline void menuCommand(MidiWin* win, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(win);
    win->ProcessWindowEvent(event);
}

// Destroys the window and waits until wx has deleted it; win becomes null.
inline void destroyWindow(MidiWin*& win) {
    if (!win) return;
    MidiWin* w = win;
    w->Destroy();
    runUntil([w] {
        wxTheApp->ProcessIdle();
        return !wxTheApp->IsScheduledForDestruction(w);
    });
    win = nullptr;
}

// How the user ends a dialog.
enum class End { Ok, Cancel, CloseBox };

// Answers the dialog of type D: fill types into its boxes, then the dialog
// ends as `end` says, through its own handlers. *preset receives the end-bar
// box as the dialog opened.
template <class D>
class ExpectEdit : public wxExpectModalBase<D, ExpectEdit<D>> {
public:
    explicit ExpectEdit(End end, std::function<void(D*)> fill = nullptr, wxString* preset = nullptr)
        : end_(end), fill_(std::move(fill)), preset_(preset) {}

protected:
    int OnInvoked(D* dlg) const override {
        if (preset_) *preset_ = endBox(dlg)->GetValue();
        if (fill_) fill_(dlg);
        if (end_ == End::Ok) {
            wxCommandEvent ok(wxEVT_BUTTON, PARAM_ID_OK);
            dlg->OnButtonOK(ok);
        } else if (end_ == End::Cancel) {
            wxCommandEvent cancel(wxEVT_BUTTON, PARAM_ID_CANCEL);
            dlg->OnButtonCancel(cancel);
        } else {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW);
            dlg->OnClose(close);
        }
        return dlg->GetReturnCode();
    }

private:
    static wxTextCtrl* endBox(SetVolumeDialog* d) { return d->pTextBox3; }
    static wxTextCtrl* endBox(LegatoDialog* d) { return d->pTextBox3; }
    static wxTextCtrl* endBox(CopyChannelDialog* d) { return d->pTextBoxToBar; }

    End end_;
    std::function<void(D*)> fill_;
    wxString* preset_;
};

}  // namespace guitest
