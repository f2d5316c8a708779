#pragma once
// A bar line: kind 0 a single line, higher kinds a double line.
#include "score/MusObject.h"

class MusBar : public MusObject {
public:
    unsigned kind;

    MusBar(unsigned type, int xpos, int ypos, int xw, int yw)
        : MusObject(xpos, ypos, xw, yw), kind(type) {}
    // Width in pixels of a bar line's block: barType, at least 1.
    static unsigned getWidth(unsigned barType) { return barType < 1 ? 1 : barType; }
    unsigned getType() const { return kind; }
    // Draws at rxp, ryp with height ryl, set by the layout.
    void draw() override;
};
