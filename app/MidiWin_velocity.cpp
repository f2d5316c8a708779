// The window's velocity, legato and channel-copy commands: each opens its
// dialog and sends the dialog's parameter string; the velocity statistics go
// out for every channel. GUI thread.
#include <wx/textctrl.h>

#include <memory>
#include <utility>

#include "app/MidiWin.h"
#include "base/inifilewx.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/SetVolumeDialog.h"

namespace {

// [aux] tobar follows the end-bar field, where the dialogs take their
// end-bar preset from. The field may hold "bar:beat"; only the bar is kept.
void storeEndBar(MidiWin& win) {
    if (win.endbarCtl == nullptr || win.pConfig == nullptr) return;
    wxString bar = win.endbarCtl->GetValue().BeforeFirst(':');
    bar.Trim(true).Trim(false);
    if (bar.empty()) return;
    win.pConfig->replace("aux", "tobar", bar.utf8_str());
}

// Shows the dialog; its result when it ended with OK, else an empty text.
template <class Dialog>
wxString runDialog(std::unique_ptr<Dialog> dialog) {
    int code = dialog->ShowModal();
    return code == 0 ? dialog->getResult() : wxString();
}

// The dialog, told the song's bars.
template <class Dialog>
std::unique_ptr<Dialog> makeDialog(MidiWin& win) {
    std::unique_ptr<Dialog> dialog(new Dialog(&win, win.pConfig, win.pLang));
    win.tellSongBars(dialog.get());
    return dialog;
}

}  // namespace

void MidiWin::menuSetVolume(wxCommandEvent&) {
    if (operationDisallowed()) return;
    storeEndBar(*this);
    wxString result = runDialog(makeDialog<SetVolumeDialog>(*this));
    if (!result.empty()) output2Server("SETVOLUME", result.utf8_str());
    enableMenuItems(true);
}

void MidiWin::menuCopyChannel(wxCommandEvent&) {
    if (operationDisallowed()) return;
    storeEndBar(*this);
    wxString result = runDialog(makeDialog<CopyChannelDialog>(*this));
    if (!result.empty()) output2Server("COPYCHANNEL", result.utf8_str());
}

void MidiWin::menuLegato(wxCommandEvent&) {
    if (operationDisallowed()) return;
    storeEndBar(*this);
    std::unique_ptr<LegatoDialog> dialog = makeDialog<LegatoDialog>(*this);
    if (pTrace != nullptr) dialog->setLogging(1);
    wxString result = runDialog(std::move(dialog));
    if (!result.empty()) output2Server("LEGATO", result.utf8_str());
}

void MidiWin::menuVolStats(wxCommandEvent&) {
    if (operationDisallowed()) return;
    for (int channel = 0; channel < 16; ++channel) {
        output2Server("VOLSTATS", wxString::Format("%d", channel).utf8_str());
    }
}
