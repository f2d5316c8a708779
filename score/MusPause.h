#pragma once
// A rest; its kind is read like a note value (1 whole, 2 half, 4, 8, ...).
#include "score/MusObject.h"

class MusPause : public MusObject {
public:
    unsigned kind;

    MusPause(unsigned type, int xpos, int ypos, int xw, int yw)
        : MusObject(xpos, ypos, xw, yw), kind(type) {}
    // Width in units: 10 for kinds up to 2, 5 for larger kinds.
    static unsigned getWidth(unsigned pauseType) { return pauseType <= 2 ? 10 : 5; }
    unsigned getType() const { return kind; }
    // A filled block at rxp, ryp of height ryl (five times that above kind 2).
    void draw() override;
};
