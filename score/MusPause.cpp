// Rests; GUI thread.
#include "score/MusPause.h"

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "score/GraphContext.h"
#include "score/ScoreCanvas.h"

void MusPause::draw() {
    setLastProcedure("MusPause::draw");
    GraphContext* gc = pGraphContext;
    if (gc == nullptr || gc->canvas == nullptr) return;
    if (pTrace != nullptr) pTrace->trace("MusPause::draw() yl=", ryl);
    int f = static_cast<int>(gc->factor);
    // The width scales by factor, while ryl is used as it stands.
    int w = static_cast<int>(getWidth(kind)) * f;
    // Above kind 2 the block is five times as tall and half as wide.
    int h = kind <= 2 ? ryl : 5 * ryl;
    // Sets the solid brush so the block is filled whatever brush the last shape left.
    gc->canvas->setBrush(*gc->pBrush);
    gc->canvas->drawRectangle(rxp, ryp, w, h);
}
