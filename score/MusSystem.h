#pragma once
// One five-line treble staff. xp, yp are the left end of the top line, xl the
// length of the lines; the note-position table says where each note sits.
#include "score/MusObject.h"

class MusSystem : public MusObject {
public:
    // Distance of the staff lines in units.
    unsigned lDist = 8;
    // Space counted before and after the staff in its height.
    unsigned before = 12;
    unsigned after = 10;
    // Number of the staff on the page, from 0.
    unsigned no = 0;
    // Time signature; nothing reads it.
    unsigned zaehler = 4;
    unsigned nenner = 4;

    MusSystem(int xpos, int ypos, int length, unsigned number)
        : MusObject(xpos, ypos, length, 0), no(number) {}

    unsigned getLineDist() const { return lDist; }
    // before + 5 line distances + after: 62 units.
    unsigned getHeigth() const;
    // Head position of a note in half line distances below the space above
    // the top line (the lines are at 1, 3, 5, 7, 9), for every note 0-127;
    // 0 for a number that is no note.
    static int getYOffset(unsigned keyNumber);
    // Ledger lines of a note: positive below the staff, negative above.
    static int getAuxLines(unsigned keyNumber);

    void draw() override;
};
