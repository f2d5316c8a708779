#pragma once
// A score canvas that records what is drawn, for tests that read the layout
// without pixels.
#include <algorithm>
#include <string>
#include <vector>

#include "score/ScoreCanvas.h"

namespace scoretest {

struct Shape {
    enum Kind { LINE, ELLIPSE, RECT, TEXT };
    Kind kind;
    int x1, y1, x2, y2;  // line ends; x, y, w, h for ellipses and rectangles
    bool filled;         // brush solid when drawn
    int penWidth;
    std::string text;
    // The cut in force when the shape was drawn, if any.
    bool clipped;
    wxRect clip;

    // The topmost pixel row that shows of the shape.
    int shownTop() const {
        int top = kind == LINE ? std::min(y1, y2) : y1;
        return clipped ? std::max(top, clip.y) : top;
    }
};

class RecordingCanvas : public ScoreCanvas {
public:
    std::vector<Shape> shapes;
    int ppi = 96;
    // Text extent: charWidth per character, textHeight high.
    int charWidth = 10;
    int textHeight = 20;

    void setPen(const wxPen& pen) override { penWidth = pen.GetWidth(); }
    void setBrush(const wxBrush& brush) override {
        filled = brush.GetStyle() != wxBRUSHSTYLE_TRANSPARENT;
    }
    void setFont(const wxFont&) override {}
    void drawLine(int x1, int y1, int x2, int y2) override {
        shapes.push_back({Shape::LINE, x1, y1, x2, y2, filled, penWidth, "", clipped, cut});
    }
    void drawEllipse(int x, int y, int w, int h) override {
        shapes.push_back({Shape::ELLIPSE, x, y, w, h, filled, penWidth, "", clipped, cut});
    }
    void drawRectangle(int x, int y, int w, int h) override {
        shapes.push_back({Shape::RECT, x, y, w, h, filled, penWidth, "", clipped, cut});
    }
    void drawText(const wxString& text, int x, int y) override {
        shapes.push_back(
            {Shape::TEXT, x, y, 0, 0, filled, penWidth, text.utf8_string(), clipped, cut});
    }
    void clip(const wxRect& r) override {
        clipped = true;
        cut = r;
    }
    void endClip() override { clipped = false; }
    wxSize getTextExtent(const wxString& text) override {
        return wxSize(static_cast<int>(text.length()) * charWidth, textHeight);
    }
    int getPPI() override { return ppi; }

    std::vector<Shape> of(Shape::Kind kind) const {
        std::vector<Shape> r;
        for (const Shape& s : shapes)
            if (s.kind == kind) r.push_back(s);
        return r;
    }
    // Horizontal lines, vertical lines.
    std::vector<Shape> lines(bool horizontal) const {
        std::vector<Shape> r;
        for (const Shape& s : of(Shape::LINE))
            if (horizontal ? s.y1 == s.y2 && s.x1 != s.x2 : s.x1 == s.x2) r.push_back(s);
        return r;
    }

private:
    int penWidth = 0;
    bool filled = true;
    bool clipped = false;
    wxRect cut;
};

}  // namespace scoretest
