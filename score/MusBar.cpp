// Bar lines; GUI thread.
#include "score/MusBar.h"

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "score/GraphContext.h"
#include "score/ScoreCanvas.h"

void MusBar::draw() {
    setLastProcedure("MusBar::draw");
    GraphContext* gc = pGraphContext;
    if (gc == nullptr || gc->canvas == nullptr) return;
    if (pTrace != nullptr) pTrace->trace("MusBar::draw() yl=", ryl);
    int w = static_cast<int>(getWidth(kind));
    int x = rxp;
    // One line per pixel of width, each ryl pixels tall from ryp.
    for (int i = 0; i < w; ++i, ++x) gc->canvas->drawLine(x, ryp, x, ryp + ryl - 1);
    if (kind > 0) {
        // Higher kinds leave a gap of 5 * w and draw a second block 5 * w wide: kind 2 draws 2
        // pixels, skips 10, draws 10.
        x += 5 * w;
        for (int i = 0; i < 5 * w; ++i, ++x) gc->canvas->drawLine(x, ryp, x, ryp + ryl - 1);
    }
}
