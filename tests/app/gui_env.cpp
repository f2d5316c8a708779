#include "tests/app/gui_env.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/common/wx_start.h"

namespace guitest {

namespace {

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
            r.style = box->GetMessageDialogStyle();
        }
        std::lock_guard<std::mutex> lock(recordLock);
        records.push_back(r);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

bool available = false;

}  // namespace

bool startWx() {
    static char name[] = "app_tests";
    static RecordingHook hook;
    available = testutil::startTestWx(name, hook);
    return available;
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

void setChooserPath(wxFileDialog* dlg, const wxString& path) {
    dlg->SetPath(path);
    testutil::waitUntil([&] {
        wxTheApp->Yield(true);
        return dlg->GetPath() == path;
    });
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
