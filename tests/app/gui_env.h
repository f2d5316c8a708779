#pragma once
// wxWidgets for the GUI tests of this folder: started once per test process
// (on the display of $DISPLAY), with every modal dialog that no wxTEST_DIALOG
// expects recorded and answered instead of shown.
#include <wx/string.h>

#include <functional>
#include <vector>

namespace guitest {

// Starts wxWidgets the first time; false when there is no display.
bool startWx();

// Runs pending events and idle handlers (CallAfter, posted events, timers).
void flush();
// Runs events until pred holds or timeoutMs passed; the last value of pred.
bool runUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

struct ModalRecord {
    wxString className;  // "wxMessageDialog", "wxFileDialog", ...
    wxString message;    // text of a message box
    wxString caption;    // title of the dialog
};

// Dialogs recorded since the last clear, oldest first.
std::vector<ModalRecord> modalDialogs();
void clearModalDialogs();
// Answer of the recorder for the following dialogs: wxID_OK (default),
// wxID_YES, wxID_NO or wxID_CANCEL.
void setModalAnswer(int id);

}  // namespace guitest

// First line of a GUI test.
#define QUORIN_NEED_DISPLAY()             \
    do {                                  \
        if (!guitest::startWx()) {        \
            GTEST_SKIP() << "no display"; \
        }                                 \
    } while (0)
