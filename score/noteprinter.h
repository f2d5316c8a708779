#pragma once
// The score printed on one page, with a title above it. The window makes it
// for one print run and deletes it afterwards. GUI thread only.
#include <wx/prntbase.h>

#include <string>

class DL_LIST;
class GraphMusic;
class QR_TRACE;

class NotePrinter : public wxPrintout {
public:
    // The title, kept whole.
    std::string title;
    // Made when the page is printed; owned.
    GraphMusic* pgm = nullptr;
    // Not owned.
    DL_LIST* pEvents;
    int division;
    // File trace "NotePrinter.log", null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    NotePrinter(const char* ptitle, DL_LIST* plist, int divis);
    ~NotePrinter() override;

    void setLogging(int flag);
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
    bool HasPage(int pageNum) override;
    bool OnBeginDocument(int startPage, int endPage) override;
    bool OnPrintPage(int page) override;
    bool print();
    // Pixels per unit on a device of ppi dots per inch: ppi / 96, at least 1.
    static int factorFor(int ppi);
};
