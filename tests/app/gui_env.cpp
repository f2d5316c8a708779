#include "tests/app/gui_env.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace guitest {

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

std::mutex recordLock;
std::vector<ModalRecord> records;
int answer = wxID_OK;

class RecordingHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override {
        ModalRecord r;
        if (dlg->GetClassInfo()) r.className = dlg->GetClassInfo()->GetClassName();
        r.caption = dlg->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
            r.message = box->GetMessage();
            r.caption = box->GetTitle();
        }
        std::lock_guard<std::mutex> lock(recordLock);
        records.push_back(r);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

bool started = false;
bool available = false;

}  // namespace

bool startWx() {
    if (started) return available;
    started = true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) return false;
    if (!wxTheApp->CallOnInit()) return false;
    static RecordingHook hook;
    hook.Register();
    available = true;
    return true;
}

void flush() {
    if (!available) return;
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

bool runUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        flush();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<ModalRecord> modalDialogs() {
    std::lock_guard<std::mutex> lock(recordLock);
    return records;
}

void clearModalDialogs() {
    std::lock_guard<std::mutex> lock(recordLock);
    records.clear();
}

void setModalAnswer(int id) {
    std::lock_guard<std::mutex> lock(recordLock);
    answer = id;
}

}  // namespace guitest
