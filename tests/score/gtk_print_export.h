#pragma once
// Prints a printout the way the print dialog does on GTK, through wxGTK's own
// printer and printer device context, but with a GTK print operation that
// exports the pages to a PDF file: no dialog, no printer, no print server, so
// nothing waits. GTK is reached through the symbols of the toolkit the test
// already runs on; building needs no GTK headers.
#include <dlfcn.h>
#include <wx/cmndata.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include <string>

namespace scoretest {

// The page chosen in the print dialog's page setup. The reversed
// orientations are GTK's own: wx knows portrait and landscape only.
struct PrintPage {
    enum Orientation { PORTRAIT, LANDSCAPE, REVERSE_PORTRAIT, REVERSE_LANDSCAPE };
    wxPaperSize paper = wxPAPER_A4;
    Orientation orientation = PORTRAIT;
    // A paper that GTK's dialog offers and wx has no id for, by GTK's name
    // ("iso_a7"); it replaces paper when set.
    const char* gtkPaper = nullptr;
};

class GtkPdfExport {
public:
    // False when a GTK function cannot be found.
    bool available() const { return ok; }

    GtkPdfExport() {
        ok = find(operationNew, "gtk_print_operation_new") &&
             find(setExportFilename, "gtk_print_operation_set_export_filename") &&
             find(setPrintSettings, "gtk_print_operation_set_print_settings") &&
             find(setOrientation, "gtk_print_settings_set_orientation") &&
             find(run, "gtk_print_operation_run") && find(connect, "g_signal_connect_data") &&
             find(unref, "g_object_unref") && find(errorFree, "g_error_free") &&
             find(paperSizeNew, "gtk_paper_size_new") &&
             find(paperSizeFree, "gtk_paper_size_free") &&
             find(setPaperSize, "gtk_print_settings_set_paper_size");
    }

    // Prints pages of the printout into the PDF file at path; true when the
    // operation reports success. what gets GTK's error text, if any.
    bool print(wxPrintout* printout, const std::string& path, std::string* what = nullptr,
               const PrintPage& page = PrintPage()) {
        if (!ok) return false;
        wxPrintDialogData dialogData;
        dialogData.GetPrintData().SetPaperId(page.paper);
        bool wide = page.orientation == PrintPage::LANDSCAPE ||
                    page.orientation == PrintPage::REVERSE_LANDSCAPE;
        dialogData.GetPrintData().SetOrientation(wide ? wxLANDSCAPE : wxPORTRAIT);
        Printer printer(&dialogData);
        wxPrintData data = printer.GetPrintDialogData().GetPrintData();
        data.ConvertToNative();
        auto* native = wxDynamicCast(data.GetNativeData(), wxGtkPrintNativeData);
        if (native == nullptr) return false;
        // GTK numbers its orientations as PrintPage does.
        setOrientation(native->GetPrintConfig(), page.orientation);
        if (page.gtkPaper != nullptr) {
            void* size = paperSizeNew(page.gtkPaper);
            setPaperSize(native->GetPrintConfig(), size);
            paperSizeFree(size);
        }

        void* op = operationNew();
        setPrintSettings(op, native->GetPrintConfig());
        setExportFilename(op, path.c_str());
        Job job{&printer, printout};
        connect(op, "begin-print", reinterpret_cast<void*>(&beginPrint), &job, nullptr, 0);
        connect(op, "draw-page", reinterpret_cast<void*>(&drawPage), &job, nullptr, 0);
        connect(op, "end-print", reinterpret_cast<void*>(&endPrint), &job, nullptr, 0);
        GError* error = nullptr;
        int result = run(op, EXPORT_ACTION, nullptr, &error);
        if (error != nullptr) {
            if (what != nullptr) *what = error->message != nullptr ? error->message : "";
            errorFree(error);
        }
        unref(op);
        // The printer's device context is left to the caller of the printer's
        // own steps, as its print run would delete it.
        wxDC* dc = printout->GetDC();
        printout->SetDC(nullptr);
        delete dc;
        return result == RESULT_APPLY && wxPrinter::GetLastError() != wxPRINTER_ERROR;
    }

private:
    struct GError {
        unsigned domain;
        int code;
        char* message;
    };
    // Starts with no error, as the printer's own print run does.
    class Printer : public wxGtkPrinter {
    public:
        explicit Printer(wxPrintDialogData* data) : wxGtkPrinter(data) {
            sm_lastError = wxPRINTER_NO_ERROR;
        }
    };
    struct Job {
        wxGtkPrinter* printer;
        wxPrintout* printout;
    };
    static constexpr int EXPORT_ACTION = 3;  // GTK_PRINT_OPERATION_ACTION_EXPORT
    static constexpr int RESULT_APPLY = 1;   // GTK_PRINT_OPERATION_RESULT_APPLY

    static void beginPrint(GtkPrintOperation* op, GtkPrintContext* context, void* data) {
        Job* job = static_cast<Job*>(data);
        job->printer->BeginPrint(job->printout, op, context);
    }
    static void drawPage(GtkPrintOperation* op, GtkPrintContext* context, int page, void* data) {
        Job* job = static_cast<Job*>(data);
        job->printer->DrawPage(job->printout, op, context, page);
    }
    static void endPrint(GtkPrintOperation*, GtkPrintContext*, void* data) {
        static_cast<Job*>(data)->printout->OnEndPrinting();
    }

    template <typename F>
    static bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
        return f != nullptr;
    }

    bool ok = false;
    void* (*operationNew)() = nullptr;
    void (*setExportFilename)(void*, const char*) = nullptr;
    void (*setPrintSettings)(void*, GtkPrintSettings*) = nullptr;
    void (*setOrientation)(GtkPrintSettings*, int) = nullptr;
    int (*run)(void*, int, void*, GError**) = nullptr;
    unsigned long (*connect)(void*, const char*, void*, void*, void*, int) = nullptr;
    void (*unref)(void*) = nullptr;
    void (*errorFree)(GError*) = nullptr;
    void* (*paperSizeNew)(const char*) = nullptr;
    void (*paperSizeFree)(void*) = nullptr;
    void (*setPaperSize)(GtkPrintSettings*, void*) = nullptr;
};

}  // namespace scoretest
