// The printed title's text and place; no state, any thread.
#include "score/ScoreTitle.h"

namespace {

const char* const ELLIPSIS = "...";

// The title with its middle left out: the first head and last tail
// characters around "...".
wxString cut(const wxString& title, size_t head, size_t tail) {
    return title.Left(head) + ELLIPSIS + title.Right(tail);
}

// The most characters kept around "...", the tail holding at least minTail
// of them and otherwise half; false when not even minTail fit.
bool longestFit(const wxString& title, size_t minTail, int room, const ScoreTitle::Measure& width,
                wxString* out) {
    size_t len = title.length();
    // Head and tail both grow with the characters kept, and so the width.
    auto tail = [minTail](size_t n) { return n / 2 > minTail ? n / 2 : minTail; };
    auto shortened = [&](size_t n) { return cut(title, n - tail(n), tail(n)); };
    if (minTail >= len || width(shortened(minTail)) > room) return false;
    // At least one character goes.
    size_t lo = minTail, hi = len - 1;
    while (lo < hi) {
        size_t n = lo + (hi - lo + 1) / 2;
        if (width(shortened(n)) <= room) {
            lo = n;
        } else {
            hi = n - 1;
        }
    }
    *out = shortened(lo);
    return true;
}

}  // namespace

wxString ScoreTitle::shorten(const wxString& title, int room, const Measure& width) {
    if (width(title) <= room) return title;
    size_t sep = title.find_last_of("/\\");
    size_t fileName = sep == wxString::npos ? 0 : title.length() - sep;
    wxString out;
    if (fileName > 0 && longestFit(title, fileName, room, width, &out)) return out;
    // Not even the file's name fits: the ends are kept alike.
    if (longestFit(title, 0, room, width, &out)) return out;
    return ELLIPSIS;
}

ScoreTitle ScoreTitle::place(const wxString& title, int pageWidth, int left, int right,
                             const Measure& width) {
    int room = pageWidth - left - right;
    int w = width(title);
    if (w <= room) return {title, pageWidth / 2 - w / 2};
    return {shorten(title, room, width), left};
}
