#pragma once
// The note editor: a top-level frame that paints the score of an event list
// into a scrolled window; nothing in it can be edited. The frame owns the
// list. Each use of the window's note-editor command opens a new frame.
// GUI thread only.
#include <wx/frame.h>
#include <wx/scrolwin.h>

class DL_LIST;
class GraphMusic;
class QR_TRACE;
class wxPaintDC;
class wxPanel;

class NoteEditor : public wxFrame {
public:
    wxPanel* panel = nullptr;
    // No menu is built.
    wxMenu* menuFile = nullptr;
    // The window the score is painted in; null after closing.
    wxScrolledWindow* pw1 = nullptr;
    // Made at the first paint; owned.
    GraphMusic* pgm = nullptr;
    // The paint device context of the paint in progress.
    wxPaintDC* pdc = nullptr;
    // 1 once the frame is closing.
    int destroyFlag = 0;
    // Owned from construction.
    DL_LIST* pList;
    int division;
    // File trace "NoteEditor.log", null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    NoteEditor(DL_LIST* plist, int divis);
    ~NoteEditor() override;

    void makeMenu();
    void makePanel();
    // Non-zero: a new file trace "NoteEditor.log" (the file starts empty);
    // 0: no trace.
    void setLogging(int flag);
    void close(wxCloseEvent& ev);
    void onPaint(wxPaintEvent& ev);
    void onPageup(wxScrollWinEvent& ev);
    void onPagedown(wxScrollWinEvent& ev);
    void setTopFrameTitle(wxString filename);
    // Closes every note-editor frame still open: the frames have no parent,
    // so the program's quit closes them itself.
    static void closeAll();

private:
    void trace(const char* msg);
};
