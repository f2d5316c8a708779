#pragma once
// Starting wxWidgets once per GUI test process on the display of $DISPLAY.
// Header only: the GUI test executables link the toolkit, the common test
// library links only its base part.
#include <wx/app.h>
#include <wx/modalhook.h>

#include <cstdlib>

namespace testutil {

class WxTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts the toolkit the first time, with hook taking the modal dialogs;
// later calls give the first call's result. False when there is no display
// or the toolkit does not start. programName must outlive the process.
inline bool startTestWx(char* programName, wxModalDialogHook& hook) {
    static bool started = false;
    static bool available = false;
    if (started) return available;
    started = true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    static int argc = 1;
    static char* argv[] = {programName, nullptr};
    wxApp::SetInstance(new WxTestApp);
    if (!wxEntryStart(argc, argv)) return false;
    if (!wxTheApp->CallOnInit()) return false;
    hook.Register();
    available = true;
    return true;
}

}  // namespace testutil
