// The drawing context of the score; GUI thread.
#include "score/GraphContext.h"

#include "score/ScoreCanvas.h"

GraphContext* pGraphContext = nullptr;

GraphContext::GraphContext(ScoreCanvas* pCanvas, wxDC* pdc, wxSize pageSize, unsigned f)
    : canvas(nullptr), pDC(nullptr), size(pageSize), factor(f == 0 ? 1 : f) {
    pColour = new wxColour(0, 0, 0);
    pBrush = new wxBrush(*pColour, wxBRUSHSTYLE_SOLID);
    pPen = new wxPen(*pColour, static_cast<int>(factor), wxPENSTYLE_SOLID);
    bind(pCanvas, pdc);
}

GraphContext::~GraphContext() {
    // Only the current context clears the global, so deleting another context leaves it in place.
    if (pGraphContext == this) pGraphContext = nullptr;
    delete pPen;
    delete pBrush;
    delete pColour;
}

void GraphContext::bind(ScoreCanvas* pCanvas, wxDC* pdc) {
    canvas = pCanvas;
    pDC = pdc;
    // A null canvas is accepted; the brush and pen reach a canvas on a later bind.
    if (canvas != nullptr) {
        canvas->setBrush(*pBrush);
        canvas->setPen(*pPen);
    }
}
