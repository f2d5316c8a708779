#pragma once
// Where a printed title goes and what of it is drawn: centred when it fits
// between the page's margins, else from the left margin, shortened in the
// middle with "..." so that the file's name at its end stays. No widgets;
// any thread.
#include <wx/string.h>

#include <functional>

struct ScoreTitle {
    // The text drawn and its left end, in pixels.
    wxString text;
    int x = 0;

    // Width of a text in pixels, in the title's font.
    using Measure = std::function<int(const wxString&)>;

    // The title on a page pageWidth pixels wide whose margins are left and
    // right pixels.
    static ScoreTitle place(const wxString& title, int pageWidth, int left, int right,
                            const Measure& width);
    // The title shortened in the middle to at most room pixels: as much of
    // both ends as fits around "...", the end never shorter than the file's
    // name with the separator before it, while that fits at all.
    static wxString shorten(const wxString& title, int room, const Measure& width);
};
