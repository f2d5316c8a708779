#pragma once
// What the score's drawing objects draw on: a few primitives of a device
// context. DCCanvas passes them to a wxDC; tests and benchmarks record them.
#include <wx/brush.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>
#include <wx/string.h>

class ScoreCanvas {
public:
    virtual ~ScoreCanvas() = default;
    virtual void setPen(const wxPen& pen) = 0;
    virtual void setBrush(const wxBrush& brush) = 0;
    virtual void setFont(const wxFont& font) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void drawEllipse(int x, int y, int w, int h) = 0;
    virtual void drawRectangle(int x, int y, int w, int h) = 0;
    virtual void drawText(const wxString& text, int x, int y) = 0;
    // What is drawn from now on shows only inside r (in pixels), until
    // endClip; endClip gives back the device's own cut.
    virtual void clip(const wxRect& r) = 0;
    virtual void endClip() = 0;
    // Size of text in the current font, in pixels.
    virtual wxSize getTextExtent(const wxString& text) = 0;
    // Horizontal resolution in dots per inch.
    virtual int getPPI() = 0;
};
