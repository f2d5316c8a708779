// The score renderer: title, staves and the layout of the notes; GUI thread.
#include "score/graphMusic.h"

#include <wx/font.h>

#include <algorithm>

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "score/DCCanvas.h"
#include "score/GraphContext.h"
#include "score/MusBar.h"
#include "score/MusNote.h"
#include "score/MusPause.h"
#include "score/MusSystem.h"
#include "score/PageLayout.h"
#include "score/ScoreTitle.h"

namespace {

// A staff as drawSystems makes them: its line distance and height.
const MusSystem& modelStaff() {
    static const MusSystem staff(0, 0, 0, 0);
    return staff;
}

}  // namespace

// Calls init first so that factor is already clamped when the context gets it. Setting
// pGraphContext makes this renderer the one getContext returns. dcCanvas owns the canvas wrapped
// around pdc.
GraphMusic::GraphMusic(wxDC* pdc, wxSize size, int f) : dcCanvas(new DCCanvas(pdc)) {
    init(size, f);
    pContext = new GraphContext(dcCanvas.get(), pdc, size, static_cast<unsigned>(factor));
    pGraphContext = pContext;
}

// The caller keeps the canvas. dcCanvas stays empty, so setDC does nothing for this renderer.
GraphMusic::GraphMusic(ScoreCanvas* canvas, wxSize size, int f) {
    init(size, f);
    pContext = new GraphContext(canvas, nullptr, size, static_cast<unsigned>(factor));
    pGraphContext = pContext;
}

// The size is not used. A factor below 1 becomes 1: with f = 0, lineDist is 6 and systemDist 10;
// with f = 3 they are 18 and 30. Every staff slot starts null so that clearSystems and
// getNoSystems see no staves.
void GraphMusic::init(wxSize, int f) {
    factor = f < 1 ? 1 : f;
    pl = new PageLayout(static_cast<unsigned>(factor));
    lineDist = 6 * static_cast<unsigned>(factor);
    systemDist = 10 * static_cast<unsigned>(factor);
    for (MusSystem*& ps : systems) ps = nullptr;
}

// pTrace is deleted last, after the staves that drawSystems handed it.
GraphMusic::~GraphMusic() {
    if (pTrace != nullptr) pTrace->trace("GraphMusic destructor");
    delete pl;
    delete pContext;
    clearSystems();
    delete pTrace;
}

GraphContext* GraphMusic::getContext() { return pGraphContext; }

// Replaces the trace; staves and notes made by later drawings get the new one.
void GraphMusic::setLogging(int flag) {
    delete pTrace;
    pTrace = nullptr;
    if (flag != 0) pTrace = new QR_TRACE("GraphMusic", log_udpServer, log_udpPort);
}

// Does nothing for a renderer made on a caller's canvas. The note editor passes null after each
// paint.
void GraphMusic::setDC(wxDC* pdc) {
    if (!dcCanvas) return;
    dcCanvas->setDC(pdc);
    pContext->bind(dcCanvas.get(), pdc);
}

// Nulling each slot keeps getNoSystems, which stops at the first null, correct.
void GraphMusic::clearSystems() {
    for (MusSystem*& ps : systems) {
        delete ps;
        ps = nullptr;
    }
}

// drawSystems fills the slots from 0 without gaps, so the leading non-null slots are the staves.
int GraphMusic::getNoSystems() const {
    int n = 0;
    while (n < MAX_SYSTEMS && systems[n] != nullptr) ++n;
    return n;
}

void GraphMusic::draw(const char* pHeader, DL_LIST* pList, int division) {
    setLastProcedure("GraphMusic::draw()");
    pGraphContext = pContext;
    items.clear();
    reaches.clear();
    ceiling = 0;
    ScoreCanvas* cv = pContext->canvas;
    if (pTrace != nullptr) {
        pTrace->trace("entering draw() ppi,factor=", cv != nullptr ? cv->getPPI() : 0, factor);
    }
    // ystart is in units; the title font and margins are scaled by factor into pixels.
    unsigned ystart = pl->tMargin;
    bool clipped = false;
    if (pHeader != nullptr && *pHeader != '\0' && cv != nullptr) {
        wxFont font(wxFontInfo(16 * factor).Family(wxFONTFAMILY_SWISS).FaceName("ARIAL").Bold());
        cv->setFont(font);
        wxString title = wxString::FromUTF8(pHeader);
        // FromUTF8 yields an empty string for bytes that are not valid UTF-8; the raw bytes are
        // then taken as they are.
        if (title.empty()) title = wxString::From8BitData(pHeader);
        wxSize ext = cv->getTextExtent(title);
        // Whole on the page: a title wider than the room between the margins
        // starts at the left margin, shortened in its middle.
        ScoreTitle placed = ScoreTitle::place(
            title, pContext->size.GetWidth(), static_cast<int>(pl->lMargin) * factor,
            static_cast<int>(pl->rMargin) * factor,
            [cv](const wxString& t) { return cv->getTextExtent(t).GetWidth(); });
        int y = static_cast<int>(ystart) * factor;
        if (pTrace != nullptr) {
            pTrace->trace("header: yp=", y);
            pTrace->trace("header: y size=", ext.GetHeight());
        }
        cv->drawText(placed.text, placed.x, y);
        // Rounds the title height up to whole units: 40 pixels at factor 3 give (40 + 2) / 3 = 14
        // units below ystart.
        ceiling = static_cast<int>(ystart) + (ext.GetHeight() + factor - 1) / factor;
        // The staves start twice the title height (in units, rounded down) lower: 40 pixels at
        // factor 3 add 26.
        ystart += 2 * static_cast<unsigned>(ext.GetHeight() / factor);
        // Whatever the staves and notes reach above the title's lower edge
        // (a first staff that a small page holds only close below the title)
        // is cut there.
        wxSize page = pContext->size;
        int top = ceiling * factor;
        cv->clip(wxRect(0, top, std::max(page.GetWidth(), 0), std::max(page.GetHeight() - top, 0)));
        clipped = true;
    }
    // The notes are laid out first: their reach decides where the staves go.
    // Staves only ever move apart, so no more than the plain ones are needed.
    if (pList != nullptr) {
        // reaches was cleared above, so staffTops gives the plain staff count here, an upper bound
        // on how many staves can take notes.
        layoutNotes(pList, division, static_cast<int>(staffTops(ystart).size()));
        int lDist = static_cast<int>(modelStaff().getLineDist());
        // A staff's lines span four line distances, five lines with four gaps.
        reaches = StaffSpacing::reaches(items, lDist, 4 * lDist);
    }
    drawSystems(ystart);
    // Cleared so that drawSystems called on its own later spaces the staves plainly.
    reaches.clear();
    if (pList != nullptr && systems[0] != nullptr) {
        if (pTrace != nullptr) pTrace->trace("entering drawNotes()");
        int staves = getNoSystems();
        // Items laid out on staves that did not fit are dropped, so drawItems indexes only
        // existing staves and getItems reports only what is drawn.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [staves](const ScoreItem& it) { return it.staff >= staves; }),
                    items.end());
        drawItems();
    } else {
        items.clear();
    }
    if (clipped) cv->endClip();
    if (pTrace != nullptr) pTrace->trace("leaving draw()");
}

// Old staves are freed first. staffTops returns at most MAX_SYSTEMS tops, so each slot index stays
// in range; every staff starts at the left margin.
void GraphMusic::drawSystems(unsigned ystart) {
    setLastProcedure("GraphMusic::drawSystems()");
    if (pTrace != nullptr) pTrace->trace("entering drawSystems() ystart=", ystart);
    clearSystems();
    std::vector<int> tops = staffTops(ystart);
    for (size_t n = 0; n < tops.size(); ++n) {
        MusSystem* ps = new MusSystem(static_cast<int>(pl->lMargin), tops[n], staffLength(),
                                      static_cast<unsigned>(n));
        ps->setLogging(pTrace);
        ps->draw();
        systems[n] = ps;
    }
    if (pTrace != nullptr) pTrace->trace("leaving drawSystems()");
}

std::vector<int> GraphMusic::staffTops(unsigned ystart) const {
    // Page sizes are in pixels and staff positions in units, hence the division by factor. The
    // bottom margin bounds where a staff's top may lie.
    int pageH = pContext->size.GetHeight() / factor;
    int lowest = pageH - static_cast<int>(pl->bMargin);
    int lDist = static_cast<int>(modelStaff().getLineDist());
    return StaffSpacing::place(reaches, static_cast<int>(ystart), ceiling, lowest, pageH,
                               static_cast<int>(modelStaff().getHeigth()), 4 * lDist, MAX_SYSTEMS);
}

int GraphMusic::staffLength() const {
    int pageW = pContext->size.GetWidth() / factor;
    // A page narrower than its margins gets staves of length 0.
    int length = pageW - static_cast<int>(pl->rMargin) - static_cast<int>(pl->lMargin);
    return length < 0 ? 0 : length;
}

void GraphMusic::layoutNotes(DL_LIST* pList, int division, int staffCount) {
    items.clear();
    if (pList == nullptr || division <= 0) return;
    // Heads stop 10 units before the staff's right end.
    int xmax = static_cast<int>(pl->lMargin) + staffLength() - 10;
    if (pTrace != nullptr) pTrace->trace("drawNotes(): xmax=", xmax);
    // The kept events are keyed only by the list pointer and the division: a kept list whose
    // content changes is not read again.
    if (!keepEvents || pList != keptList || division != keptDivision) {
        events = readScoreEvents(pList, division);
        keptList = pList;
        keptDivision = division;
    }
    items = ScoreLayout::layout(events, division, staffCount, static_cast<int>(pl->lMargin), xmax);
}

void GraphMusic::drawNotes(DL_LIST* pList, int division) {
    setLastProcedure("GraphMusic::drawNotes()");
    items.clear();
    // Works on the staves of an earlier draw or drawSystems. With no staff, items stay empty.
    if (pList == nullptr || pGraphContext == nullptr || systems[0] == nullptr) return;
    if (pTrace != nullptr) pTrace->trace("entering drawNotes()");
    // Laid out on exactly the existing staves, so every item's staff has a slot.
    layoutNotes(pList, division, getNoSystems());
    drawItems();
}

void GraphMusic::drawItems() {
    setLastProcedure("GraphMusic::drawNotes()");
    // 16 is outside channels 0-15, so the first item's channel is always traced.
    unsigned channel = 16;
    for (const ScoreItem& it : items) {
        MusSystem* ps = systems[it.staff];
        if (pTrace != nullptr && it.channel != channel) {
            channel = it.channel;
            pTrace->trace("channel=", channel);
        }
        switch (it.kind) {
            case ScoreItem::NOTE: {
                if (pTrace != nullptr) {
                    pTrace->trace("note=", it.number);
                    pTrace->trace("duration=", it.value);
                }
                MusNote note(it.number, it.value, it.points);
                note.setLogging(pTrace);
                note.setSystem(ps);
                note.xp = it.xp;
                note.draw();
                break;
            }
            case ScoreItem::REST:
                drawPause(ps, it.value, it.xp);
                break;
            case ScoreItem::BAR:
                // A bar line of kind 0 hangs from the staff's top line.
                drawBar(ps, 0, it.xp, ps->yp);
                break;
        }
    }
    if (pTrace != nullptr) pTrace->trace("leaving drawNotes()");
}

// xp and yp are in units; rxp, ryp, rxl and ryl are in device pixels. A bar 1 unit wide is factor
// pixels wide, and its height of four line distances covers the staff's lines.
int GraphMusic::drawBar(MusSystem* ps, unsigned type, int xp, int yp) {
    if (pTrace != nullptr) pTrace->trace("drawBar() xp,yp=", xp, yp);
    int height = 4 * static_cast<int>(ps->getLineDist());
    MusBar bar(type, xp, yp, 1, height);
    bar.setLogging(pTrace);
    bar.rxp = xp * factor;
    bar.ryp = yp * factor;
    bar.rxl = factor;
    bar.ryl = height * factor;
    bar.draw();
    return ScoreLayout::barAdvance(type);
}

// Places the rest below the staff's top line by the kind. With lDist 6, a whole rest lies 6 units
// down, a half rest 9 and a quarter or shorter 8 (6 + 6 / 3). Any other kind lies at the top line.
// The height is (6 - 1) / 2 = 2 units. Returns the advance of the rest's kind.
int GraphMusic::drawPause(MusSystem* ps, unsigned type, int xp) {
    int lDist = static_cast<int>(ps->getLineDist());
    int below = 0;
    if (type == 1) {
        below = lDist;
    } else if (type == 2) {
        below = lDist + lDist / 2;
    } else if (type == 4 || type == 8 || type == 16 || type == 32) {
        below = lDist + lDist / 3;
    }
    int height = (lDist - 1) / 2;
    MusPause pause(type, xp, ps->yp + below, static_cast<int>(MusPause::getWidth(type)), height);
    pause.setLogging(pTrace);
    pause.rxp = xp * factor;
    pause.ryp = pause.yp * factor;
    pause.rxl = pause.xl * factor;
    pause.ryl = height * factor;
    pause.draw();
    return ScoreLayout::pauseAdvance(type);
}
