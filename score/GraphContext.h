#pragma once
// What every drawing object of the score draws with: the canvas, the page
// size in pixels, a black pen factor pixels wide, a black brush and the
// factor (pixels per unit). The renderer that draws makes its context the
// current one (pGraphContext); GUI thread only.
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

class ScoreCanvas;
class wxDC;

class GraphContext {
public:
    ScoreCanvas* canvas;
    // The device context behind the canvas; null when the canvas has none.
    wxDC* pDC;
    wxSize size;
    wxBrush* pBrush;
    wxColour* pColour;
    wxPen* pPen;
    unsigned factor;

    // A factor of 0 counts as 1. Sets the brush and pen on the canvas.
    GraphContext(ScoreCanvas* pCanvas, wxDC* pdc, wxSize pageSize, unsigned f);
    ~GraphContext();
    GraphContext(const GraphContext&) = delete;
    GraphContext& operator=(const GraphContext&) = delete;

    // Binds another canvas (a new paint's device context) and sets the
    // brush and pen on it.
    void bind(ScoreCanvas* pCanvas, wxDC* pdc);

    ScoreCanvas* getCanvas() const { return canvas; }
    wxDC* getDC() const { return pDC; }
    wxSize getSize() const { return size; }
    wxBrush* getBrush() const { return pBrush; }
    wxColour* getColour() const { return pColour; }
    wxPen* getPen() const { return pPen; }
    unsigned getFactor() const { return factor; }
};

// The context of the renderer that is drawing; null while none exists.
extern GraphContext* pGraphContext;
