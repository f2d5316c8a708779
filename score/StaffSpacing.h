#pragma once
// Where the staves of a page go: the staff height apart, and farther where
// the heads and ledger lines of one staff would reach into the next; the
// first staff lower when its notes would reach above the page or the title.
// All values in units; no state, any thread.
#include <vector>

#include "score/ScoreLayout.h"

// How far the heads and ledger lines of a staff reach from its top line (y
// grows downward), never less than the staff's own lines.
struct StaffReach {
    int top = 0;
    int bottom = 0;
    bool notes = false;
};

struct StaffSpacing {
    // Space kept between what one staff draws and what the next one draws.
    static constexpr int CLEARANCE = 2;

    // The reach of each staff that carries items (staves counted from 0),
    // with staff lines lineSpan high and line distance lDist.
    static std::vector<StaffReach> reaches(const std::vector<ScoreItem>& items, int lDist,
                                           int lineSpan);
    // The tops of the staves. The first lies at ystart, or lower as far as its
    // notes need to stay below ceiling; each next one lies height below the
    // one before, or farther as far as the reaches of the two need. A staff
    // is placed while its top lies above lowest and fewer than maxStaves
    // exist; a staff whose notes need more room below than height gives, only
    // while they end within pageHeight. The first staff is placed in any
    // case: when it does not fit it is the only one, raised as far as its
    // lines need to end within pageHeight, never above ystart.
    // Staves beyond reaches have no notes.
    static std::vector<int> place(const std::vector<StaffReach>& reaches, int ystart, int ceiling,
                                  int lowest, int pageHeight, int height, int lineSpan,
                                  int maxStaves);
};
