// The score layout as data; GUI thread (and any thread: it keeps no state).
#include "score/ScoreLayout.h"

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "score/MusBar.h"
#include "score/MusPause.h"

namespace {

const unsigned PERCUSSION_CHANNEL = 9;
// A note without a note end lasts this many ticks.
const unsigned long OPEN_NOTE_TICKS = 120;

}  // namespace

std::vector<ScoreEvent> readScoreEvents(DL_LIST* pList, int division) {
    std::vector<ScoreEvent> events;
    if (pList == nullptr) return events;
    events.reserve(static_cast<size_t>(pList->size()));
    // Note-ons still waiting for their end, by channel and note.
    std::vector<std::vector<size_t>> open(16 * 128);
    for (DL_ELEMENT* pe = pList->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        ScoreEvent ev{};
        ev.tick = static_cast<long>(midiUtils::getTimestamp(line));
        ev.bar = midiUtils::getBar(line);
        unsigned status = midiUtils::getType(line);
        bool noteLine = (status & 0xf0) == 0x90 || (status & 0xf0) == 0x80;
        if (noteLine) {
            ev.channel = static_cast<uint8_t>(status & 0x0f);
            ev.note = static_cast<uint8_t>(midiUtils::getNote(line) & 0x7f);
            ev.noteOn = (status & 0xf0) == 0x90 && midiUtils::getVelocity(line) != 0;
            ev.noteEnd = !ev.noteOn;
            std::vector<size_t>& waiting = open[ev.channel * 128u + ev.note];
            if (ev.noteOn) {
                waiting.push_back(events.size());
            } else {
                for (size_t i : waiting) {
                    unsigned long on = static_cast<unsigned long>(events[i].tick);
                    unsigned long end = static_cast<unsigned long>(ev.tick);
                    unsigned pts = 0;
                    events[i].duration = static_cast<uint8_t>(
                        midiUtils::getDuration(end > on ? end - on : 0, division, &pts));
                    events[i].points = static_cast<uint8_t>(pts);
                }
                waiting.clear();
            }
        }
        events.push_back(ev);
    }
    for (const std::vector<size_t>& waiting : open) {
        for (size_t i : waiting) {
            unsigned pts = 0;
            events[i].duration =
                static_cast<uint8_t>(midiUtils::getDuration(OPEN_NOTE_TICKS, division, &pts));
            events[i].points = static_cast<uint8_t>(pts);
        }
    }
    return events;
}

int ScoreLayout::barAdvance(unsigned type) { return 2 * static_cast<int>(MusBar::getWidth(type)); }

int ScoreLayout::pauseAdvance(unsigned type) {
    return 2 * static_cast<int>(MusPause::getWidth(type));
}

unsigned ScoreLayout::restKind(long quarters) {
    if (quarters >= 4) return 1;
    if (quarters >= 2) return 2;
    return 4;
}

namespace {

// The layout state of one channel, its staves counted from the channel's own
// first staff.
struct ChannelPen {
    int xp = 0;
    unsigned prevBarNo = 0;
    unsigned noNotesPerBar = 0;
    unsigned noNotes = 0;
    int staff = 0;
    bool full = false;
    // List index and tick of the channel's last note, -1 for none.
    long lastIndex = -1;
    long lastTick = -1;
    // Tick of the channel's last note-on or note end, -1 for none: its rests
    // are measured from there.
    long restFrom = -1;
    std::vector<ScoreItem> items;
};

}  // namespace

// One walk of the list serves all channels: a channel's rests are measured
// from its own last note-on or note end, so other channels' lines never close
// its gaps. The channels' staves are then stacked in channel order.
std::vector<ScoreItem> ScoreLayout::layout(const std::vector<ScoreEvent>& events, int division,
                                           int staffCount, int lMargin, int xmax) {
    std::vector<ScoreItem> items;
    if (division <= 0 || staffCount <= 0) return items;
    ChannelPen pens[16];
    for (ChannelPen& p : pens) p.xp = lMargin;
    pens[PERCUSSION_CHANNEL].full = true;
    int open = 15;
    // Tick of the last line that is no sounding note-on, -1 for none.
    long otherTick = -1;
    for (size_t i = 0; i < events.size() && open > 0; ++i) {
        const ScoreEvent& ev = events[i];
        if (!ev.noteOn) {
            otherTick = ev.tick;
            if (ev.noteEnd) pens[ev.channel & 0x0f].restFrom = ev.tick;
            continue;
        }
        ChannelPen& p = pens[ev.channel & 0x0f];
        if (p.full) continue;
        // Notes struck together form a chord at one x. Only the channel's own
        // previous note makes a chord: a note end or another line at the same
        // tick would put a melody's notes on top of each other. A channel's
        // first note stays at the pen when the line before it has its tick.
        bool chord = p.lastIndex >= 0 ? ev.tick == p.lastTick : ev.tick == otherTick;
        if (!chord) {
            p.xp += R_WIDTH;
            if (p.xp >= xmax) {
                ++p.staff;
                p.xp = lMargin;
            }
        }
        // Without an earlier note the gap runs from the song's start; a time
        // before the previous one draws no rest.
        long gap = p.restFrom != 0 ? (ev.tick - (p.restFrom < 0 ? 0 : p.restFrom)) / division : 0;
        unsigned kind = gap > 0 ? restKind(gap) : 0;
        bool newBar = ev.bar != p.prevBarNo;
        int barSpace = p.noNotesPerBar < 4 ? 10 : 0;
        // A head that a rest or a bar line would push past the staff's end
        // goes to the next staff with them, as a head after a note does.
        int head = p.xp + (kind != 0 ? pauseAdvance(kind) : 0) +
                   (newBar ? barSpace + barAdvance(0) + 5 : 0);
        if (head >= xmax && p.xp != lMargin) {
            ++p.staff;
            p.xp = lMargin;
        }
        if (p.staff >= staffCount) {
            p.full = true;
            --open;
            continue;
        }
        unsigned c = ev.channel & 0x0fu;
        if (kind != 0) {
            p.items.push_back({ScoreItem::REST, p.staff, p.xp, 0, kind, 0, c});
            p.xp += pauseAdvance(kind);
        }
        if (newBar) {
            p.xp += barSpace;
            p.items.push_back({ScoreItem::BAR, p.staff, p.xp, 0, 0, 0, c});
            p.xp += barAdvance(0);
            p.xp += 5;
            p.noNotesPerBar = 0;
        }
        p.prevBarNo = ev.bar;
        p.items.push_back({ScoreItem::NOTE, p.staff, p.xp, ev.note, ev.duration, ev.points, c});
        ++p.noNotes;
        ++p.noNotesPerBar;
        p.lastIndex = static_cast<long>(i);
        p.lastTick = ev.tick;
        p.restFrom = ev.tick;
    }
    // Each channel that drew a note begins the staff after the last one of
    // the channel before; what lies beyond the last staff is not drawn.
    size_t total = 0;
    for (const ChannelPen& p : pens) total += p.items.size();
    items.reserve(total);
    int sysNo = 0;
    for (ChannelPen& p : pens) {
        for (ScoreItem& it : p.items) {
            if (sysNo + it.staff >= staffCount) break;
            it.staff += sysNo;
            items.push_back(it);
        }
        if (p.noNotes > 0) sysNo += p.staff + 1;
        if (sysNo >= staffCount) break;
    }
    return items;
}
