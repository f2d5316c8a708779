#pragma once
// Loop lists in songs of one time signature, the same rows for the window's
// check, the server's LOOPS and the play: whether two of their ranges cross,
// and loops that play the same. Ranges nest or cross by the beats of the
// song's bars, whether they name their beats or not.
#include <vector>

namespace testutil {

struct LoopRow {
    const char* loops;
    unsigned numerator;
    unsigned denominator;
    bool crossing;
    // Nested ranges play as the same ranges in whole bars; of crossing
    // ranges the play keeps the first.
    const char* playsAs;
};

inline const std::vector<LoopRow>& loopRows() {
    static const std::vector<LoopRow> rows = {
        {"2:1-3:4/1,3-3/1", 4, 4, false, "2-3/1,3-3/1"},
        {"3-3/1,2:1-3:4/1", 4, 4, false, "3-3/1,2-3/1"},
        {"2-3:7/1,3-3/1", 4, 4, false, "2-3/1,3-3/1"},
        {"2:1-3:3/1,3-3/1", 3, 4, false, "2-3/1,3-3/1"},
        {"5-6/3,4-6:6/1", 6, 8, false, "5-6/3,4-6/1"},
        {"2-5/2,3-3/1", 4, 4, false, "2-5/2,3-3/1"},
        {"2-2/1,3-3/1", 4, 4, false, "2-2/1,3-3/1"},
        {"2-4/1,3-5/1", 4, 4, true, "2-4/1"},
        {"2:1-3:3/1,3-3/1", 4, 4, true, "2:1-3:3/1"},
        {"5-6/3,4-6:5/1", 6, 8, true, "5-6/3"},
        {"2:2-3:1/1,3:1-3:2/1", 4, 4, true, "2:2-3:1/1"},
    };
    return rows;
}

// The event line's data of the row's time signature.
inline const char* signatureOf(const LoopRow& row) {
    if (row.numerator == 6) return "ff580406031808";
    return row.numerator == 3 ? "ff580403021808" : "ff580404021808";
}

}  // namespace testutil
