// The paper's corner on a GTK printer DC; GUI thread.
#include "score/PaperCorner.h"

#include <wx/dc.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#include <wx/gtk/print.h>

namespace {

// GTK's page setup, reached through the symbols of the toolkit the program
// runs on: building needs no GTK headers.
struct PageSetupApi {
    void* (*pageSetup)(GtkPrintContext*) = nullptr;
    int (*orientation)(void*) = nullptr;
    double (*top)(void*, int) = nullptr;
    double (*bottom)(void*, int) = nullptr;
    double (*left)(void*, int) = nullptr;
    double (*right)(void*, int) = nullptr;
    bool ok = false;

    PageSetupApi() {
        ok = find(pageSetup, "gtk_print_context_get_page_setup") &&
             find(orientation, "gtk_page_setup_get_orientation") &&
             find(top, "gtk_page_setup_get_top_margin") &&
             find(bottom, "gtk_page_setup_get_bottom_margin") &&
             find(left, "gtk_page_setup_get_left_margin") &&
             find(right, "gtk_page_setup_get_right_margin");
    }
    template <typename F>
    static bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
        return f != nullptr;
    }
};

const int GTK_UNIT_POINTS = 1;
enum { PORTRAIT, LANDSCAPE, REVERSE_PORTRAIT, REVERSE_LANDSCAPE };

// The printer DC keeps its print data, and with it GTK's print context, to
// itself and its kind.
struct PrinterDCAccess : wxGtkPrinterDCImpl {
    static GtkPrintContext* context(wxGtkPrinterDCImpl* impl) {
        wxPrintData& (wxGtkPrinterDCImpl::*data)() = &PrinterDCAccess::GetPrintData;
        auto* native = wxDynamicCast((impl->*data)().GetNativeData(), wxGtkPrintNativeData);
        return native != nullptr ? native->GetPrintContext() : nullptr;
    }
};

}  // namespace

wxPoint paperCorner(wxDC* dc) {
    if (dc == nullptr) return wxPoint(0, 0);
    auto* impl = dynamic_cast<wxGtkPrinterDCImpl*>(dc->GetImpl());
    if (impl == nullptr) return wxPoint(0, 0);
    static const PageSetupApi gtk;
    GtkPrintContext* context = PrinterDCAccess::context(impl);
    if (!gtk.ok || context == nullptr) return wxPoint(0, 0);
    void* setup = gtk.pageSetup(context);
    if (setup == nullptr) return wxPoint(0, 0);
    double top = gtk.top(setup, GTK_UNIT_POINTS);
    double bottom = gtk.bottom(setup, GTK_UNIT_POINTS);
    double left = gtk.left(setup, GTK_UNIT_POINTS);
    double right = gtk.right(setup, GTK_UNIT_POINTS);
    // The margins GTK moved the origin by.
    double dx = left, dy = top;
    switch (gtk.orientation(setup)) {
        case LANDSCAPE:
            dx = bottom;
            dy = left;
            break;
        case REVERSE_PORTRAIT:
            dx = right;
            dy = bottom;
            break;
        case REVERSE_LANDSCAPE:
            dx = top;
            dy = right;
            break;
        default:
            break;
    }
    double perPoint = dc->GetPPI().x / 72.0;
    return wxPoint(wxRound((left - dx) * perPoint), wxRound((top - dy) * perPoint));
}

#else

wxPoint paperCorner(wxDC*) { return wxPoint(0, 0); }

#endif
