#pragma once
// The score canvas of a wxDC (a window's paint context, a memory bitmap, a
// printer page). The device context is the caller's.
#include <wx/dc.h>

#include <memory>

#include "score/ScoreCanvas.h"

class DCCanvas : public ScoreCanvas {
public:
    explicit DCCanvas(wxDC* pdc) : pDC(pdc) {}
    wxDC* getDC() const { return pDC; }
    // A cut set on the device context before ends with it.
    void setDC(wxDC* pdc) {
        endClip();
        pDC = pdc;
    }

    void setPen(const wxPen& pen) override;
    void setBrush(const wxBrush& brush) override;
    void setFont(const wxFont& font) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawEllipse(int x, int y, int w, int h) override;
    void drawRectangle(int x, int y, int w, int h) override;
    void drawText(const wxString& text, int x, int y) override;
    void clip(const wxRect& r) override;
    void endClip() override;
    wxSize getTextExtent(const wxString& text) override;
    int getPPI() override;

private:
    // Sets the pen and brush on the device context anew after a shape whose
    // fill and outline differ in colour.
    void renewColours();

    wxDC* pDC;
    wxPen pen;
    wxBrush brush;
    // Restores the device context's own cut when it goes.
    std::unique_ptr<wxDCClipper> clipper;
};
