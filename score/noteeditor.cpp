// The note-editor frame; GUI thread.
#include "score/noteeditor.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "score/graphMusic.h"

NoteEditor::NoteEditor(DL_LIST* plist, int divis)
    : wxFrame(nullptr, wxID_ANY, "Dorvalds Note Editor", wxPoint(10, 20), wxSize(600, 500),
              wxDEFAULT_FRAME_STYLE),
      pList(plist),
      division(divis) {
    Bind(wxEVT_CLOSE_WINDOW, &NoteEditor::close, this);
    makeMenu();
    makePanel();
}

NoteEditor::~NoteEditor() {
    trace("entering destructor");
    delete pTrace;
    delete pgm;
    delete pList;
}

void NoteEditor::trace(const char* msg) {
    if (pTrace != nullptr) pTrace->trace(msg);
}

void NoteEditor::makeMenu() { trace("entering makeMenu()"); }

void NoteEditor::makePanel() {
    trace("entering makePanel()");
    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxBORDER_NONE);
    pw1 = new wxScrolledWindow(panel, wxID_ANY, wxPoint(5, 5), wxSize(590, 490),
                               wxVSCROLL | wxBORDER_SIMPLE);
    // The frame's 600 x 500 include what a window manager's decorations take:
    // the score window fills the client area, so that its own client area,
    // where the staves are laid out, is the part that is seen.
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pw1, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(sizer);
    pw1->Bind(wxEVT_PAINT, &NoteEditor::onPaint, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& t :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        pw1->Bind(t, &NoteEditor::onPageup, this);
    }
}

void NoteEditor::setLogging(int flag) {
    delete pTrace;
    pTrace = nullptr;
    if (flag != 0) pTrace = new QR_TRACE("NoteEditor.log");
}

void NoteEditor::close(wxCloseEvent& ev) {
    trace("entering close()");
    trace(pw1 != nullptr && ev.GetEventObject() == pw1 ? "\tfor window" : "\tfor frame");
    if (pw1 != nullptr) {
        pw1->Destroy();
        pw1 = nullptr;
    }
    destroyFlag = 1;
    Destroy();
    trace("leaving close()");
}

void NoteEditor::onPaint(wxPaintEvent& ev) {
    setLastProcedure("NoteEditor::onPaint");
    trace("entering onPaint()");
    wxWindow* win = wxDynamicCast(ev.GetEventObject(), wxWindow);
    if (win == nullptr) return;
    // A paint context is made for the painted window in every case.
    wxPaintDC dc(win);
    if (destroyFlag != 0 || pw1 == nullptr || win != pw1) {
        trace("destroyFlag found");
        return;
    }
    // Until the score window is laid out into the frame, the page waits for
    // a real size.
    wxSize page = pw1->GetClientSize();
    if (pgm == nullptr && page.x > 0 && page.y > 0) {
        pgm = new GraphMusic(&dc, page, 1);
        pgm->keepEvents = true;
        if (pTrace != nullptr) pgm->setLogging(1);
    }
    if (pgm != nullptr) {
        pdc = &dc;
        pgm->setDC(&dc);
        pgm->draw(nullptr, pList, division);
        pgm->setDC(nullptr);
        pdc = nullptr;
    }
    trace("leaving onPaint()");
}

void NoteEditor::onPageup(wxScrollWinEvent&) { trace("entering onPageup()"); }

void NoteEditor::onPagedown(wxScrollWinEvent&) { trace("entering onPagedown()"); }

void NoteEditor::setTopFrameTitle(wxString filename) { SetTitle("Quorin NoteEditor:" + filename); }

void NoteEditor::closeAll() {
    // Closing changes the list of top-level windows: collect first.
    std::vector<NoteEditor*> open;
    for (wxWindow* w : wxTopLevelWindows) {
        NoteEditor* f = dynamic_cast<NoteEditor*>(w);
        if (f != nullptr && !wxTheApp->IsScheduledForDestruction(f)) open.push_back(f);
    }
    for (NoteEditor* f : open) f->Close(true);
}
