// The Help menu, and the window's developer tests that no menu offers.
#include <wx/cshelp.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/regex.h>
#include <wx/sound.h>
#include <wx/sysopt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <string>

#include "app/MidiWin.h"
#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"

namespace {

// The help frame's hidden notebook pages (index, search) are laid out only
// once they are shown; until then GTK allocates their list boxes at the size
// they were made with, too small for their scroll bars (Gtk-CRITICAL). Each
// page is laid out at its own best size before the frame is first shown.
void layOutNotebookPages(wxWindow* window) {
    if (auto* book = dynamic_cast<wxNotebook*>(window)) {
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            wxWindow* page = book->GetPage(i);
            page->SetSize(page->GetBestSize());
            page->Layout();
        }
    }
    for (wxWindow* child : window->GetChildren()) layOutNotebookPages(child);
}

class HelpController : public wxHtmlHelpController {
public:
    HelpController() : wxHtmlHelpController(wxHF_DEFAULT_STYLE) {}

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        layOutNotebookPages(frame);
        return frame;
    }
};

wxString languageCode(IniFileWx* pConfig) {
    wxString code;
    if (pConfig) code = pConfig->get(wxString("general"), wxString("language"));
    return code.empty() ? wxString("en") : code;
}

}  // namespace

void MidiWin::menuHelp(wxCommandEvent&) {
    logMessage("entering menuHelp()");
    if (!pHelpController) {
        // Debian's MIME list maps .htm to application/xhtml+xml, which the help
        // window would show as source text; wx's own table says text/html.
        wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
        pHelpController = new HelpController;
        pHelpController->AddBook("QuorinHelp_" + languageCode(pConfig) + ".hhp", false);
    }
    pHelpController->DisplayContents();
    logMessage("leaving MidiWin::menuHelp()");
}

void MidiWin::closeHelp() {
    logMessage("entering MidiWin::menuCloseHelp()");
    if (pHelpController) {
        pHelpController->Quit();
        delete pHelpController;
        pHelpController = nullptr;
    }
    logMessage("leaving MidiWin::menuCloseHelp()");
}

void MidiWin::menuCloseHelp(wxCommandEvent&) { closeHelp(); }

void MidiWin::menuAbout(wxCommandEvent&) {
    wxMessageBox(wxString::FromUTF8(midiUtils::getCopyrightText()), msg(17), wxOK | wxCENTRE, this);
}

void MidiWin::menuContextHelp(wxCommandEvent&) { wxContextHelp contextHelp(this, true); }

void MidiWin::soundTest(wxCommandEvent&) {
    if (!wxFileExists("test1.wav")) {
        wxMessageBox("File not found", "Error", wxOK | wxCENTRE, this);
        return;
    }
    wxSound sound("test1.wav");
    if (sound.IsOk()) sound.Play(wxSOUND_ASYNC);
    wxMilliSleep(5);
    wxSound::Stop();
}

void MidiWin::regexTest() {
    wxRegEx expression("[0-9a-z]*.txt");
    for (const char* name : {"track01.txt", "Track01.TXT"}) {
        logMessage(wxString::Format("regexTest(): %s matches=%d", name,
                                    expression.IsValid() && expression.Matches(name) ? 1 : 0));
    }
}

void MidiWin::menuTest() {
    if (fileName.empty()) return;
    MIDI song(fileName.utf8_str());
    std::string error;
    if (formats::readMidiFile(&song, fileName.utf8_str(), logging, &error) < 0) {
        logMessage("menuTest(): ", error.c_str());
        return;
    }
    for (unsigned bar : {4u, 6u, 8u, 10u}) {
        unsigned zaehler = 0;
        unsigned nenner = 0;
        midiUtils::getMeasure(song.events, bar, &zaehler, &nenner);
        wxString line = wxString::Format("bar %u: %u/%u\n", bar, zaehler, nenner);
        logMessage(line);
        if (textMsgs) textMsgs->AppendText(line);
    }
}

void MidiWin::windowTest() {
    wxFrame* frame = new wxFrame(this, wxID_ANY, "Grid", wxDefaultPosition, wxSize(600, 400));
    wxGrid* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(100, 10);
    for (int row = 0; row < 100; ++row) {
        for (int col = 0; col < 10; ++col) {
            grid->SetCellValue(row, col, wxString::Format("%d:%d", row, col));
        }
    }
    frame->Show();
}
