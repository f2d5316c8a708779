/*
 * Answers each message box through a modal-dialog hook, recording its text and returning OK so it
 * never shows, while other dialogs get wxID_NONE and show for real. runModal starts a 20 ms timer
 * before ShowModal. Each tick that finds the dialog modal runs the next step, and after the last
 * step the timer stops and the dialog is closed.
 */
#include "tests/dialogs/dialog_env.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <memory>

#include "tests/common/wx_start.h"

namespace dialogtest {

namespace {

std::vector<wxString> boxes;

class BoxRecorder : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
            boxes.push_back(box->GetMessage());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Runs the steps from a timer so that each one starts inside the modal loop
// and sees the dialog's state after the previous step.
class StepRunner : public wxTimer {
public:
    StepRunner(wxDialog* dialog, const std::vector<std::function<void()>>& steps)
        : dialog_(dialog), steps_(steps) {}
    void Notify() override {
        // Ticks that come before the modal loop starts or after it ends do nothing.
        if (!dialog_->IsModal()) return;
        if (next_ < steps_.size()) {
            steps_[next_++]();
        } else {
            Stop();
            closeBox(dialog_);
        }
    }
    size_t next_ = 0;

private:
    wxDialog* dialog_;
    // A reference to the caller's steps, which stays valid because the runner lives only within
    // runModal.
    const std::vector<std::function<void()>>& steps_;
};

}  // namespace

bool startWx() {
    static char name[] = "dialogs_tests";
    static BoxRecorder recorder;
    return testutil::startTestWx(name, recorder);
}

std::vector<wxString> messageBoxes() { return boxes; }

void clearMessageBoxes() { boxes.clear(); }

int runModal(wxDialog* dialog, const std::vector<std::function<void()>>& steps, int* stepsRun) {
    StepRunner runner(dialog, steps);
    runner.Start(20);
    int code = dialog->ShowModal();
    runner.Stop();
    if (stepsRun) *stepsRun = static_cast<int>(runner.next_);
    return code;
}

void click(wxDialog* dialog, int id) {
    // Only a button a user can reach is pressed: one there, enabled and shown.
    wxWindow* button = dialog->FindWindow(id);
    if (button == nullptr) {
        ADD_FAILURE() << "a user cannot press it: no button " << id;
        return;
    }
    // Walks from the button up to the dialog but not including it, so a greyed or hidden parent
    // blocks the button too.
    for (const wxWindow* w = button; w != nullptr && w != dialog; w = w->GetParent()) {
        if (!w->IsEnabled() || !w->IsShown()) {
            ADD_FAILURE() << "a user cannot press button " << id << ": "
                          << (w->IsEnabled() ? "hidden" : "greyed");
            return;
        }
    }
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    // Processed at once on the dialog's handler rather than queued.
    dialog->GetEventHandler()->ProcessEvent(event);
}

void closeBox(wxDialog* dialog) { dialog->Close(); }

}  // namespace dialogtest
