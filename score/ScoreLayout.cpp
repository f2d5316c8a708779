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

std::vector<ScoreItem> ScoreLayout::layout(const std::vector<ScoreEvent>& events, int division,
                                           int staffCount, int lMargin, int xmax) {
    std::vector<ScoreItem> items;
    if (division <= 0) return items;
    int sysNo = 0;
    for (unsigned c = 0; c < 16 && sysNo < staffCount; ++c) {
        if (c == PERCUSSION_CHANNEL) continue;
        int xp = lMargin;
        unsigned prevBarNo = 0;
        unsigned noNotesPerBar = 0;
        unsigned noNotes = 0;
        long lastTimeStamp = -1;
        for (const ScoreEvent& ev : events) {
            if (!ev.noteOn) {
                lastTimeStamp = ev.tick;
                continue;
            }
            if (ev.channel != c) continue;
            if (ev.tick != lastTimeStamp) {
                xp += R_WIDTH;
                if (xp >= xmax) {
                    ++sysNo;
                    xp = lMargin;
                }
            }
            if (sysNo >= staffCount) break;
            if (lastTimeStamp != 0) {
                // A time before the previous one draws no rest.
                long gap = (ev.tick - lastTimeStamp) / division;
                if (gap > 0) {
                    unsigned kind = gap > 0xffffff ? 0xffffffu : static_cast<unsigned>(gap);
                    items.push_back({ScoreItem::REST, sysNo, xp, 0, kind, 0, c});
                    xp += pauseAdvance(kind);
                }
            }
            if (ev.bar != prevBarNo) {
                if (noNotesPerBar < 4) xp += 10;
                items.push_back({ScoreItem::BAR, sysNo, xp, 0, 0, 0, c});
                xp += barAdvance(0);
                xp += 5;
                noNotesPerBar = 0;
            }
            prevBarNo = ev.bar;
            items.push_back({ScoreItem::NOTE, sysNo, xp, ev.note, ev.duration, ev.points, c});
            ++noNotes;
            ++noNotesPerBar;
            lastTimeStamp = ev.tick;
        }
        if (noNotes > 0) ++sysNo;
    }
    return items;
}
