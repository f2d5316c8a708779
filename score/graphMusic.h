#pragma once
// The score renderer: lays an event list out as treble staves with notes,
// rests and bar lines (ScoreLayout) and draws them with the drawing objects on
// a canvas of a given page size. The note editor draws with factor 1 and no
// title, the printout with the printer's factor and a title. GUI thread only.
#include <wx/gdicmn.h>

#include <memory>
#include <vector>

#include "score/ScoreLayout.h"
#include "score/StaffSpacing.h"

class DCCanvas;
class DL_LIST;
class GraphContext;
class MusSystem;
class PageLayout;
class QR_TRACE;
class ScoreCanvas;
class wxDC;
class wxWindow;

class GraphMusic {
public:
    static constexpr int MAX_SYSTEMS = 50;

    // Not set; nothing reads it.
    wxWindow* pw = nullptr;
    PageLayout* pl;
    unsigned lineDist;
    unsigned systemDist;
    // The staves of the current drawing, null where none.
    MusSystem* systems[MAX_SYSTEMS];
    GraphContext* pContext;
    int factor;
    // Null while tracing is off.
    QR_TRACE* pTrace = nullptr;
    // Set by a caller whose list never changes (the note editor's own copy):
    // the list is then read once and each paint only lays it out again.
    bool keepEvents = false;

    // A renderer on a device context; factor below 1 counts as 1. Makes its
    // context the current one.
    GraphMusic(wxDC* pdc, wxSize size, int f);
    // A renderer on a canvas of the caller's (tests, benchmarks).
    GraphMusic(ScoreCanvas* canvas, wxSize size, int f);
    ~GraphMusic();
    GraphMusic(const GraphMusic&) = delete;
    GraphMusic& operator=(const GraphMusic&) = delete;

    // The context of the renderer that is drawing.
    static GraphContext* getContext();
    void setLogging(int flag);
    // Binds the renderer to another device context of the same page.
    void setDC(wxDC* pdc);

    // Title (none when null or empty), staves, then the notes of pList. Each
    // staff gets the room its notes need (StaffSpacing), so fewer staves fit
    // when notes reach far above or below their staff.
    void draw(const char* pHeader, DL_LIST* pList, int division);
    // Staves from ystart, spaced by the reach of the laid-out notes, if any.
    void drawSystems(unsigned ystart);
    void drawNotes(DL_LIST* pList, int division);
    int drawBar(MusSystem* ps, unsigned type, int xp, int yp);
    int drawPause(MusSystem* ps, unsigned type, int xp);
    int getRWidth() const { return ScoreLayout::R_WIDTH; }
    // Number of staves of the current drawing.
    int getNoSystems() const;
    // The lower edge of the title of the current drawing, in units; nothing
    // of the score is drawn above it. 0 without a title.
    int getTitleBottom() const { return ceiling; }
    // The items the last drawNotes laid out.
    const std::vector<ScoreItem>& getItems() const { return items; }

private:
    void init(wxSize size, int f);
    void clearSystems();
    // Where drawSystems puts the staves.
    std::vector<int> staffTops(unsigned ystart) const;
    int staffLength() const;
    // Reads the list (once for a kept list) and lays it out on staffCount staves.
    void layoutNotes(DL_LIST* pList, int division, int staffCount);
    void drawItems();

    // The reach of the notes of each staff, from the layout of the drawing
    // in progress; empty otherwise.
    std::vector<StaffReach> reaches;
    // What the first staff's notes stay below: the page's top or the title.
    int ceiling = 0;

    std::unique_ptr<DCCanvas> dcCanvas;
    std::vector<ScoreItem> items;
    std::vector<ScoreEvent> events;
    const DL_LIST* keptList = nullptr;
    int keptDivision = 0;
};
