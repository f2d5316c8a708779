#pragma once
// wxWidgets for the GUI tests of this folder: started once per test process
// (on the display of $DISPLAY), with every modal dialog that no wxTEST_DIALOG
// expects recorded and answered instead of shown.
#include <wx/app.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>

#include <functional>
#include <vector>

#include "tests/common/test_util.h"

namespace guitest {

// Starts wxWidgets the first time; false when there is no display.
bool startWx();

// Runs pending events and idle handlers (CallAfter, posted events, timers).
void flush();
// Runs events until pred holds or timeoutMs passed; the last value of pred.
// A short timeoutMs is for waits that expect pred to stay false.
bool runUntil(const std::function<bool()>& pred, int timeoutMs = testutil::kPatienceMs);

// Sets the path of a file dialog and runs events until GTK's chooser has
// taken it over, which it does once it has looked at the folder.
void setChooserPath(wxFileDialog* dlg, const wxString& path);

// What a user can reach in a window. Each helper that works an item as the
// user would first checks that the user could: when not, it records a test
// failure that names the item and why, sends nothing and returns false.

// Why a user cannot choose item id of frame's menu bar (not in the bar,
// greyed, under a greyed menu, the window disabled); empty when they can.
wxString whyNotChoosable(wxFrame* frame, int id);
// Chooses item id of frame's menu bar.
bool chooseMenu(wxFrame* frame, int id);
// Sends the menu event of id whether a user could choose the item or not:
// only for a test of a handler's own refusal in a state where the window
// greys its item.
void sendMenuEventEvenIfGreyed(wxFrame* frame, int id);

// Why a user cannot work control (missing, greyed, or hidden itself or on a
// hidden panel); empty when they can. The top-level window is not asked, as
// the tests drive windows and dialogs that are never shown.
wxString whyNotUsable(const wxWindow* control);
// Presses the button.
bool pressButton(wxWindow* button);
// Presses the button id of window (a frame or a dialog).
bool pressButton(wxWindow* window, int id);
// Sends event from control as the toolkit does when the user works it.
bool operate(wxWindow* control, wxEvent& event);

struct ModalRecord {
    wxString className;  // "wxMessageDialog", "wxFileDialog", ...
    wxString message;    // text of a message box
    wxString caption;    // title of the dialog
    long style = 0;      // buttons and default of a message box
};

// Dialogs recorded since the last clear, oldest first.
std::vector<ModalRecord> modalDialogs();
void clearModalDialogs();
// Answer of the recorder for the following dialogs: wxID_OK (default),
// wxID_YES, wxID_NO or wxID_CANCEL.
void setModalAnswer(int id);

// A message box that a wxTEST_DIALOG expects: its text is kept in *text and
// its caption in *caption, then it is answered with OK (or with answer).
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    explicit ExpectBox(wxString* text, wxString* caption = nullptr)
        : text_(text), caption_(caption) {}
    ExpectBox(wxString* text, int answer) : text_(text), answer_(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *text_ = dlg->GetMessage();
        if (caption_) *caption_ = dlg->GetTitle();
        return answer_;
    }

private:
    wxString* text_;
    wxString* caption_ = nullptr;
    int answer_ = wxID_OK;
};

// Answers the file dialog with a path.
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    explicit ChooseFile(const wxString& path) : path_(path) {}

protected:
    int OnInvoked(wxFileDialog* dlg) const override {
        setChooserPath(dlg, path_);
        return wxID_OK;
    }

private:
    wxString path_;
};

}  // namespace guitest

// First line of a GUI test.
#define QUORIN_NEED_DISPLAY()             \
    do {                                  \
        if (!guitest::startWx()) {        \
            GTEST_SKIP() << "no display"; \
        }                                 \
    } while (0)
