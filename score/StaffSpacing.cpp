// Staff positions from the reach of their notes; no state, any thread.
#include "score/StaffSpacing.h"

#include <algorithm>

#include "score/MusNote.h"

std::vector<StaffReach> StaffSpacing::reaches(const std::vector<ScoreItem>& items, int lDist,
                                              int lineSpan) {
    std::vector<StaffReach> r;
    for (const ScoreItem& it : items) {
        if (it.kind != ScoreItem::NOTE || it.staff < 0) continue;
        if (static_cast<size_t>(it.staff) >= r.size()) {
            r.resize(static_cast<size_t>(it.staff) + 1, StaffReach{0, lineSpan, false});
        }
        StaffReach& s = r[static_cast<size_t>(it.staff)];
        int top = 0, bottom = 0;
        MusNote::reach(it.number, lDist, &top, &bottom);
        s.top = std::min(s.top, top);
        s.bottom = std::max(s.bottom, bottom);
        s.notes = true;
    }
    return r;
}

std::vector<int> StaffSpacing::place(const std::vector<StaffReach>& reaches, int ystart,
                                     int ceiling, int lowest, int pageHeight, int height,
                                     int lineSpan, int maxStaves) {
    std::vector<int> tops;
    const StaffReach none{0, lineSpan, false};
    int y = ystart;
    for (int n = 0; n < maxStaves; ++n) {
        const StaffReach& r =
            static_cast<size_t>(n) < reaches.size() ? reaches[static_cast<size_t>(n)] : none;
        if (n == 0) {
            if (r.notes) y = std::max(y, ceiling - r.top);
        } else {
            const StaffReach& above = static_cast<size_t>(n - 1) < reaches.size()
                                          ? reaches[static_cast<size_t>(n - 1)]
                                          : none;
            int prev = tops.back();
            y = std::max(prev + height, prev + above.bottom + CLEARANCE - r.top);
        }
        // Notes that need more room below than the staff height gives must
        // end on the page; notes that fit it are drawn as the staff is.
        bool fits =
            y < lowest && !(r.notes && r.bottom + CLEARANCE > height && y + r.bottom > pageHeight);
        if (!fits && n > 0) break;
        if (!fits) {
            // The first staff is always placed: no page is blank. Its lines
            // stay on the page where they can; notes past an edge are cut.
            y = std::max(ystart, std::min(y, pageHeight - lineSpan - 1));
        }
        tops.push_back(y);
        if (!fits) break;
    }
    return tops;
}
