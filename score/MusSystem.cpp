// A treble staff and the note-position table; GUI thread.
#include "score/MusSystem.h"

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "score/GraphContext.h"
#include "score/ScoreCanvas.h"

namespace {

const unsigned HIGHEST_NOTE = 127;

// Diatonic step of each pitch class from C; a sharp sits on the natural below.
const int STEP[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

int diatonic(unsigned key) { return static_cast<int>(key / 12) * 7 + STEP[key % 12]; }

// B4 (71) lies on the middle line, position 5.
const int MIDDLE_LINE_STEP = 5 * 7 + 6;

}  // namespace

unsigned MusSystem::getHeigth() const {
    setLastProcedure("MusNote::getHeigth");
    return before + 5 * lDist + after;
}

int MusSystem::getYOffset(unsigned keyNumber) {
    setLastProcedure("MusSystem::getYOffset()");
    if (keyNumber > HIGHEST_NOTE) return 0;
    return MIDDLE_LINE_STEP + 5 - diatonic(keyNumber);
}

int MusSystem::getAuxLines(unsigned keyNumber) {
    setLastProcedure("MusSystem::getAuxLines()");
    if (keyNumber > HIGHEST_NOTE) return 0;
    int y = getYOffset(keyNumber);
    if (y >= 10) return (y - 9) / 2;
    if (y <= 0) return -((1 - y) / 2);
    return 0;
}

void MusSystem::draw() {
    setLastProcedure("MusSystem::draw()");
    GraphContext* gc = pGraphContext;
    if (gc == nullptr || gc->canvas == nullptr) return;
    int f = static_cast<int>(gc->factor);
    int dist = static_cast<int>(lDist) * f;
    rxp = xp * f;
    ryp = yp * f;
    rxl = xl * f;
    ryl = 4 * dist;
    if (pTrace != nullptr) pTrace->trace("MusSystem::draw() y=", ryp);
    for (int k = 0; k < 5; ++k)
        gc->canvas->drawLine(rxp, ryp + k * dist, rxp + rxl, ryp + k * dist);
}
