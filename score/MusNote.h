#pragma once
// One note: head, stem, flags, dot and ledger lines, placed on its staff.
#include "score/MusObject.h"

class MusSystem;

class MusNote : public MusObject {
public:
    // MIDI note number.
    unsigned number;
    // Note value: 1 whole, 2 half, 4, 8, 16, 32; 0 shorter than a 32nd.
    unsigned duration;
    // 0 plain, 1 dotted, 3 triplet.
    unsigned points;
    // Not owned.
    MusSystem* pSystem = nullptr;
    // Non-zero: the note's name is written under it.
    int showName = 0;
    // Head width in units.
    int width = 10;

    MusNote(unsigned numb, unsigned dur, unsigned po)
        : MusObject(0, 0, 0, 0), number(numb), duration(dur), points(po) {}

    // How far the head and ledger lines of a note reach from its staff's top
    // line, in units (y grows downward): *top above, *bottom below.
    static void reach(unsigned number, int lDist, int* top, int* bottom);

    void setSystem(MusSystem* ps) { pSystem = ps; }
    void setDuration(unsigned dur) { duration = dur; }
    // Places the note on its staff (xp set by the layout) and draws it.
    void draw() override;
    // queueDir < 0: stem up, > 0: stem down, 0: no stem.
    void draw(int queueDir);
    // Stem and flags of a head at x, y of w x h pixels.
    void drawQueue(int queueDir, int x, int y, int w, int h, int noFlags);
    void drawAuxLines();
};
