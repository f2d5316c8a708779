// Score primitives on a wxDC; GUI thread.
#include "score/DCCanvas.h"

void DCCanvas::setPen(const wxPen& pen) {
    if (pDC != nullptr) pDC->SetPen(pen);
}

void DCCanvas::setBrush(const wxBrush& brush) {
    if (pDC != nullptr) pDC->SetBrush(brush);
}

void DCCanvas::setFont(const wxFont& font) {
    if (pDC != nullptr) pDC->SetFont(font);
}

void DCCanvas::drawLine(int x1, int y1, int x2, int y2) {
    if (pDC != nullptr) pDC->DrawLine(x1, y1, x2, y2);
}

void DCCanvas::drawEllipse(int x, int y, int w, int h) {
    if (pDC != nullptr) pDC->DrawEllipse(x, y, w, h);
}

void DCCanvas::drawRectangle(int x, int y, int w, int h) {
    if (pDC != nullptr) pDC->DrawRectangle(x, y, w, h);
}

void DCCanvas::drawText(const wxString& text, int x, int y) {
    if (pDC != nullptr) pDC->DrawText(text, x, y);
}

wxSize DCCanvas::getTextExtent(const wxString& text) {
    if (pDC == nullptr) return wxSize(0, 0);
    return pDC->GetTextExtent(text);
}

int DCCanvas::getPPI() { return pDC != nullptr ? pDC->GetPPI().x : 0; }
