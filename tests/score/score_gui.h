#pragma once
// wxWidgets for the score tests that draw on real device contexts: started
// once per process on $DISPLAY; the tests skip without a display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>

#include "tests/common/wx_start.h"

namespace scoretest {

// Answers every modal dialog with Cancel instead of showing it.
class CancelDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

inline bool startWx() {
    static char name[] = "score_tests";
    static CancelDialogs hook;
    return testutil::startTestWx(name, hook);
}

// Runs pending events and idle handlers.
inline void flush() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
    }
}

}  // namespace scoretest

#define SCORE_NEED_DISPLAY()              \
    do {                                  \
        if (!scoretest::startWx()) {      \
            GTEST_SKIP() << "no display"; \
        }                                 \
    } while (0)
