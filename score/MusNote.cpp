// Notes; GUI thread.
#include "score/MusNote.h"

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midiutils.h"
#include "score/GraphContext.h"
#include "score/MusSystem.h"
#include "score/ScoreCanvas.h"

namespace {

// Head position below the staff's top line, in units.
int headOffset(unsigned number, int lDist) {
    // Offsets count half line distances: with lDist 8, offset 1 gives -4 (head centred on the top
    // line) and offset 5 gives 12 (centred on the middle line at 16).
    return MusSystem::getYOffset(number) * lDist / 2 - lDist;
}

}  // namespace

void MusNote::reach(unsigned number, int lDist, int* top, int* bottom) {
    int head = headOffset(number, lDist);
    int ledgers = MusSystem::getAuxLines(number);
    *top = head;
    *bottom = head + lDist;
    // Ledger lines below lie at 4 * lDist + k * lDist and those above at -k * lDist; the reach
    // grows to the outermost one when it lies beyond the head.
    if (ledgers > 0 && 4 * lDist + ledgers * lDist > *bottom) *bottom = 4 * lDist + ledgers * lDist;
    if (ledgers < 0 && ledgers * lDist < *top) *top = ledgers * lDist;
}

void MusNote::draw() {
    setLastProcedure("MusNote::draw(0)");
    if (pSystem == nullptr) return;
    int lDist = static_cast<int>(pSystem->getLineDist());
    int yOffset = MusSystem::getYOffset(number);
    // Still in units; draw(int) multiplies by factor.
    yp = headOffset(number, lDist) + pSystem->yp;
    xl = width;
    yl = lDist;
    if (pTrace != nullptr) {
        pTrace->trace("MusNote::draw(): note,ps_yp=", static_cast<int>(number), pSystem->yp);
        pTrace->trace("MusNote::draw(): yOffset,yPix=", yOffset, yp);
    }
    // Offsets grow downward, so notes below the middle line get a stem up and the others a stem
    // down.
    draw(yOffset > 5 ? -1 : 1);
    setLastProcedure("MusNote::draw(7)");
    drawAuxLines();
}

void MusNote::draw(int queueDir) {
    setLastProcedure("MusNote::draw(1)");
    GraphContext* gc = pGraphContext;
    if (gc == nullptr || gc->canvas == nullptr) return;
    ScoreCanvas* cv = gc->canvas;
    int f = static_cast<int>(gc->factor);
    // Whole and half notes get hollow heads, whole notes alone have no stem, and 8ths, 16ths and
    // 32nds get one to three flags.
    bool hollow = duration == 1 || duration == 2;
    bool stem = duration != 1;
    int flags = duration == 8 ? 1 : duration == 16 ? 2 : duration == 32 ? 3 : 0;
    setLastProcedure("MusNote::draw(2)");
    if (hollow) {
        cv->setBrush(wxBrush(*gc->pColour, wxBRUSHSTYLE_TRANSPARENT));
    } else {
        cv->setBrush(*gc->pBrush);
    }
    setLastProcedure("MusNote::draw(3)");
    // drawAuxLines reads rxp and rxl, so it has to run after this.
    rxp = xp * f;
    ryp = yp * f;
    rxl = xl * f;
    ryl = yl * f;
    if (pTrace != nullptr) pTrace->trace("draw(): x,y=", rxp, ryp);
    cv->drawEllipse(rxp, ryp, rxl, ryl);
    setLastProcedure("MusNote::draw(4)");
    if (stem) drawQueue(queueDir, rxp, ryp, rxl, ryl, flags);
    setLastProcedure("MusNote::draw(5)");
    if (points != 0) {
        // The dot starts a third of a head width right of the head, is a quarter head wide and 3 *
        // f rows tall: f 1 and rxl 10 give x from rxp + 13 to rxp + 15.
        int x0 = rxp + rxl + rxl / 3;
        int x1 = x0 + rxl / 4;
        int y0 = ryp + ryl / 3;
        for (int n = 0; n < 3 * f; ++n) cv->drawLine(x0, y0 + n, x1, y0 + n);
    }
    setLastProcedure("MusNote::draw(6)");
    if (showName != 0) cv->drawText(midiUtils::getNoteName(number), rxp, ryp + 15 * f);
    // Restores the solid brush so a hollow head's transparent one does not leak into later shapes.
    cv->setBrush(*gc->pBrush);
}

void MusNote::drawQueue(int queueDir, int x, int y, int w, int h, int noFlags) {
    setLastProcedure("MusNote::drawQueue");
    GraphContext* gc = pGraphContext;
    if (queueDir == 0 || gc == nullptr || gc->canvas == nullptr) return;
    ScoreCanvas* cv = gc->canvas;
    int f = static_cast<int>(gc->factor);
    int sx, ey, flagDy, step;
    if (queueDir < 0) {
        sx = x + w - 1;
        // Up: the stem runs at the head's right edge from its top to 2.5 head heights above, and
        // the flags hang down from the tip 4 * f apart.
        ey = y - h / 2 - 2 * h;
        cv->drawLine(sx, y, sx, ey);
        flagDy = 3 * f;
        step = 4 * f;
    } else {
        sx = x;
        int sy = y + h / 2;
        // Down: the stem runs at the left edge from the head's middle 3 head heights down, and the
        // flags stack upward.
        ey = sy + 3 * h;
        cv->drawLine(sx, sy, sx, ey);
        flagDy = -3 * f;
        step = -4 * f;
    }
    for (int i = 0; i < noFlags; ++i) {
        int fy = ey + i * step;
        cv->drawLine(sx, fy, sx + 3 * w / 4, fy + flagDy);
    }
}

void MusNote::drawAuxLines() {
    setLastProcedure("MusNote::drawAuxLines");
    GraphContext* gc = pGraphContext;
    if (pSystem == nullptr || gc == nullptr || gc->canvas == nullptr) return;
    int n = MusSystem::getAuxLines(number);
    if (pTrace != nullptr) pTrace->trace("no. aux. lines=", n);
    if (n == 0) return;
    int f = static_cast<int>(gc->factor);
    int dist = static_cast<int>(pSystem->getLineDist()) * f;
    int top = pSystem->yp * f;
    if (pTrace != nullptr) pTrace->trace("system y pos=", top);
    // n only gives the side; count is its magnitude.
    int count = n > 0 ? n : -n;
    for (int k = 1; k <= count; ++k) {
        // Below, the lines follow the bottom line (4 * dist) one distance apart; above, they go up
        // from the top line.
        int y = n > 0 ? top + 4 * dist + k * dist : top - k * dist;
        if (pTrace != nullptr) pTrace->trace("aux. line y pos=", y);
        // Each ledger line reaches a quarter head width past both sides of the head.
        gc->canvas->drawLine(rxp - rxl / 4, y - 1, rxp + rxl + rxl / 4, y - 1);
    }
}
