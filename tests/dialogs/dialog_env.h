#pragma once
// wxWidgets for the dialog tests: started once per test process on $DISPLAY.
// Message boxes are recorded and answered instead of shown; the dialogs under
// test are shown for real and driven by steps that run inside their modal loop.
#include <wx/dialog.h>
#include <wx/string.h>

#include <functional>
#include <vector>

namespace dialogtest {

// Starts wxWidgets the first time; false when there is no display.
bool startWx();

// Message boxes shown since the last clear, oldest first.
std::vector<wxString> messageBoxes();
void clearMessageBoxes();

// Shows dialog modally and runs the steps one after the other inside its
// modal loop, each while the dialog is still open; a dialog still open after
// the last step is closed with its close box. Returns ShowModal's code and in
// *stepsRun the number of steps that ran.
int runModal(wxDialog* dialog, const std::vector<std::function<void()>>& steps,
             int* stepsRun = nullptr);

// Sends a button click with id to the dialog, as a press of that button does;
// fails on a button a user cannot press (missing, greyed or hidden).
void click(wxDialog* dialog, int id);
// Sends the close-box event.
void closeBox(wxDialog* dialog);

}  // namespace dialogtest

#define QUORIN_NEED_DISPLAY()             \
    do {                                  \
        if (!dialogtest::startWx()) {     \
            GTEST_SKIP() << "no display"; \
        }                                 \
    } while (0)
