// The printout of the score; GUI thread.
#include "score/noteprinter.h"

#include <wx/dc.h>

#include "base/qr_trace.h"
#include "score/PaperCorner.h"
#include "score/graphMusic.h"

// A null title becomes an empty string, both for the printout's name and for the title drawn above
// the score.
NotePrinter::NotePrinter(const char* ptitle, DL_LIST* plist, int divis)
    : wxPrintout(wxString::FromUTF8(ptitle != nullptr ? ptitle : "")),
      title(ptitle != nullptr ? ptitle : ""),
      pEvents(plist),
      division(divis) {}

// The event list is not deleted here, because the printout does not own it.
NotePrinter::~NotePrinter() {
    if (pTrace != nullptr) pTrace->trace("entering destructor");
    delete pTrace;
    delete pgm;
}

// Each call first drops any earlier trace, so calling it with flag 0 stops tracing.
void NotePrinter::setLogging(int flag) {
    delete pTrace;
    pTrace = nullptr;
    if (flag != 0) pTrace = new QR_TRACE("NotePrinter.log");
}

// The score always fits one page, so the page range and the selection are both page 1.
void NotePrinter::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) {
    if (pTrace != nullptr) pTrace->trace("entering GetPageInfo()");
    *minPage = 1;
    *maxPage = 1;
    *selPageFrom = 1;
    *selPageTo = 1;
}

bool NotePrinter::HasPage(int pageNum) {
    if (pTrace != nullptr) pTrace->trace("entering HasPage() pageNum=", pageNum);
    bool has = pageNum == 1;
    if (pTrace != nullptr) pTrace->trace("leaving HasPage()");
    return has;
}

bool NotePrinter::OnBeginDocument(int startPage, int endPage) {
    if (pTrace != nullptr) {
        pTrace->trace("entering OnBeginDocument() startPage=", startPage);
        pTrace->trace("entering OnBeginDocument() endPage=", endPage);
    }
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

// The page number is ignored, because page 1 is the only page.
bool NotePrinter::OnPrintPage(int) {
    if (pTrace != nullptr) pTrace->trace("entering OnPrintPage()");
    bool ok = print();
    if (pTrace != nullptr) pTrace->trace("leaving OnPrintPage()");
    return ok;
}

// Integer division: for example, 300 ppi gives 3, 191 gives 1, and 72 gives 0, which is raised to
// 1.
int NotePrinter::factorFor(int ppi) {
    int f = ppi / 96;
    return f < 1 ? 1 : f;
}

// GraphMusic is built once, from the size and resolution of the first device context. Later calls
// reuse it even when they draw on another context. The call fails only when there is no device
// context.
bool NotePrinter::print() {
    if (pTrace != nullptr) pTrace->trace("entering print()");
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    int ppi = dc->GetPPI().x;
    if (pTrace != nullptr) pTrace->trace("PPI=", ppi);
    if (pgm == nullptr) {
        wxSize size = dc->GetSize();
        if (pTrace != nullptr) {
            pTrace->trace("size.x=", size.x);
            pTrace->trace("size.y=", size.y);
        }
        pgm = new GraphMusic(dc, size, factorFor(ppi));
        if (pTrace != nullptr) pgm->setLogging(1);
    }
    // The score's page is the whole paper, whatever its size and orientation.
    wxPoint corner = paperCorner(dc);
    if (corner != wxPoint(0, 0)) dc->SetDeviceOrigin(corner.x, corner.y);
    // The device context of this call: a preview and a print use different ones.
    pgm->setDC(dc);
    pgm->draw(title.c_str(), pEvents, division);
    // The device context is cleared after the draw, so pgm keeps no pointer to it once this call
    // returns.
    pgm->setDC(nullptr);
    if (pTrace != nullptr) pTrace->trace("leaving print()");
    return true;
}
