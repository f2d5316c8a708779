/*
 * Starts wxWidgets once for the test process with a modal hook that records and answers every
 * modal dialog without showing it, and offers helpers that pump events. The recorder's list and
 * answer are shared between the hook and the test's accessors under one mutex. The why-functions
 * return a reason a user could not reach a menu item or control. chooseMenu, pressButton and
 * operate turn a non-empty reason into a gtest failure and send nothing; otherwise they dispatch
 * the event at once, before returning.
 */
#include "tests/app/gui_env.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/common/wx_start.h"

namespace guitest {

namespace {

// Guards both records and answer, for Enter and for the accessors at the end of the file.
std::mutex recordLock;
std::vector<ModalRecord> records;
int answer = wxID_OK;

class RecordingHook : public wxModalDialogHook {
protected:
    // A value other than wxID_NONE returned from a hook's Enter makes ShowModal return it without
    // showing the dialog.
    int Enter(wxDialog* dlg) override {
        ModalRecord r;
        if (dlg->GetClassInfo()) r.className = dlg->GetClassInfo()->GetClassName();
        r.caption = dlg->GetTitle();
        // Only message boxes fill message and style; other dialogs keep them empty and 0.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
            r.message = box->GetMessage();
            r.caption = box->GetTitle();
            r.style = box->GetMessageDialogStyle();
        }
        std::lock_guard<std::mutex> lock(recordLock);
        records.push_back(r);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

// Stays false without a display, so flush then does nothing.
bool available = false;

}  // namespace

// Both are static so they outlive this call for as long as wx may use them.
bool startWx() {
    static char name[] = "app_tests";
    static RecordingHook hook;
    available = testutil::startTestWx(name, hook);
    return available;
}

void flush() {
    if (!available) return;
    // Several rounds, so events posted by handlers of one round also run in the next.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Polls every 5 ms and asks pred once more after the deadline, so a change during the last sleep
// still counts; with timeoutMs 0 that is one flush and two checks.
bool runUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        flush();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void setChooserPath(wxFileDialog* dlg, const wxString& path) {
    dlg->SetPath(path);
    testutil::waitUntil([&] {
        wxTheApp->Yield(true);
        return dlg->GetPath() == path;
    });
}

namespace {

// The item of parent that opens submenu.
wxMenuItem* opener(const wxMenu* parent, const wxMenu* submenu) {
    for (wxMenuItem* item : parent->GetMenuItems()) {
        if (item->GetSubMenu() == submenu) return item;
    }
    return nullptr;
}

wxString describe(const wxWindow* control) {
    wxString name = control->GetLabel();
    if (name.empty()) name = control->GetName();
    return wxString::Format("control \"%s\" (%d)", name, control->GetId());
}

}  // namespace

// Checks in order: menu bar, item present, separator, item enabled, each submenu's opening item,
// the top menu, then the frame. The first check that fails is the reason.
wxString whyNotChoosable(wxFrame* frame, int id) {
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (bar == nullptr) return wxString::Format("menu item %d: the window has no menu bar", id);
    wxMenu* menu = nullptr;
    const wxMenuItem* item = bar->FindItem(id, &menu);
    if (item == nullptr || menu == nullptr) {
        return wxString::Format("menu item %d is not in the menu bar", id);
    }
    const wxString name = wxString::Format("menu item \"%s\" (%d)", item->GetItemLabelText(), id);
    if (item->IsSeparator()) return name + " is a separator";
    if (!item->IsEnabled()) return name + " is greyed";
    // Climbs until menu has no parent, leaving menu as the menu attached to the bar.
    for (wxMenu* m = menu; m->GetParent() != nullptr; m = m->GetParent()) {
        const wxMenuItem* up = opener(m->GetParent(), m);
        if (up == nullptr) return name + " is in a submenu that no item opens";
        if (!up->IsEnabled()) {
            return name + " is under the greyed submenu \"" + up->GetItemLabelText() + "\"";
        }
        menu = m->GetParent();
    }
    // Finds the top menu's index by pointer, since IsEnabledTop takes an index.
    size_t top = 0;
    while (top < bar->GetMenuCount() && bar->GetMenu(top) != menu) ++top;
    if (top == bar->GetMenuCount()) return name + " is in no menu of the bar";
    if (!bar->IsEnabledTop(top)) {
        return name + " is under the greyed menu \"" + bar->GetMenuLabelText(top) + "\"";
    }
    if (!frame->IsEnabled()) return name + ": the window is disabled";
    return wxString();
}

bool chooseMenu(wxFrame* frame, int id) {
    const wxString why = whyNotChoosable(frame, id);
    if (!why.empty()) {
        ADD_FAILURE() << "a user cannot choose it: " << why.utf8_string();
        return false;
    }
    sendMenuEventEvenIfGreyed(frame, id);
    return true;
}

// Goes straight to the frame's handlers; nothing checks enabled states.
void sendMenuEventEvenIfGreyed(wxFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

wxString whyNotUsable(const wxWindow* control) {
    if (control == nullptr) return "no such control";
    if (!control->IsEnabled()) return describe(control) + " is greyed";
    // Any hidden ancestor below the top-level window makes the control unusable.
    for (const wxWindow* w = control; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
        if (!w->IsShown()) {
            return describe(control) + (w == control ? " is hidden" : " is on a hidden panel");
        }
    }
    return wxString();
}

bool pressButton(wxWindow* button) {
    // A null button still gets an event, which operate then rejects as "no such control".
    wxCommandEvent click(wxEVT_BUTTON, button ? button->GetId() : wxID_ANY);
    return operate(button, click);
}

bool pressButton(wxWindow* window, int id) {
    wxWindow* button = window->FindWindow(id);
    if (button == nullptr) {
        ADD_FAILURE() << "a user cannot press it: no button " << id;
        return false;
    }
    return pressButton(button);
}

// Handled synchronously through the control's own handler chain, so effects are visible on return.
bool operate(wxWindow* control, wxEvent& event) {
    const wxString why = whyNotUsable(control);
    if (!why.empty()) {
        ADD_FAILURE() << "a user cannot work it: " << why.utf8_string();
        return false;
    }
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
    return true;
}

// Returns a copy, so the caller reads it without holding the lock.
std::vector<ModalRecord> modalDialogs() {
    std::lock_guard<std::mutex> lock(recordLock);
    return records;
}

void clearModalDialogs() {
    std::lock_guard<std::mutex> lock(recordLock);
    records.clear();
}

// Affects only dialogs opened after this call.
void setModalAnswer(int id) {
    std::lock_guard<std::mutex> lock(recordLock);
    answer = id;
}

}  // namespace guitest
