// Score primitives on a wxDC; GUI thread.
#include "score/DCCanvas.h"

void DCCanvas::setPen(const wxPen& p) {
    pen = p;
    if (pDC != nullptr) pDC->SetPen(p);
}

void DCCanvas::setBrush(const wxBrush& b) {
    brush = b;
    if (pDC != nullptr) pDC->SetBrush(b);
}

void DCCanvas::setFont(const wxFont& font) {
    if (pDC != nullptr) pDC->SetFont(font);
}

void DCCanvas::drawLine(int x1, int y1, int x2, int y2) {
    if (pDC != nullptr) pDC->DrawLine(x1, y1, x2, y2);
}

void DCCanvas::drawEllipse(int x, int y, int w, int h) {
    if (pDC == nullptr) return;
    pDC->DrawEllipse(x, y, w, h);
    renewColours();
}

void DCCanvas::drawRectangle(int x, int y, int w, int h) {
    if (pDC == nullptr) return;
    pDC->DrawRectangle(x, y, w, h);
    renewColours();
}

// wxGTK's printer DC remembers the last colour it handed to cairo and skips
// handing over an equal one, but fills and outlines a shape between a cairo
// save and restore: after a transparent fill and a black outline, cairo's
// colour is transparent again while the DC believes it is black, and every
// later black pen or brush would draw nothing. A pen of another colour is
// handed over whatever the DC believes, and then the real pen: afterwards
// the DC's belief and cairo's colour agree again.
void DCCanvas::renewColours() {
    if (!pen.IsOk() || !brush.IsOk()) return;
    if (brush.GetStyle() == wxBRUSHSTYLE_SOLID && brush.GetColour() == pen.GetColour()) return;
    wxColour c = pen.GetColour();
    wxPen other(pen);
    other.SetColour(wxColour(c.Red() ^ 0xff, c.Green() ^ 0xff, c.Blue() ^ 0xff, c.Alpha()));
    pDC->SetPen(other);
    pDC->SetPen(pen);
}

void DCCanvas::drawText(const wxString& text, int x, int y) {
    if (pDC != nullptr) pDC->DrawText(text, x, y);
}

void DCCanvas::clip(const wxRect& r) {
    clipper.reset();
    if (pDC != nullptr) clipper = std::make_unique<wxDCClipper>(*pDC, r);
}

void DCCanvas::endClip() { clipper.reset(); }

wxSize DCCanvas::getTextExtent(const wxString& text) {
    if (pDC == nullptr) return wxSize(0, 0);
    return pDC->GetTextExtent(text);
}

int DCCanvas::getPPI() { return pDC != nullptr ? pDC->GetPPI().x : 0; }
