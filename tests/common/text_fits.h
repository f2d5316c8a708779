#pragma once
// Whether a control shows a text whole, for the tests of the window and the
// dialogs. Header only: the GUI test executables link the toolkit.
#include <wx/control.h>
#include <wx/string.h>
#include <wx/window.h>

namespace testutil {

// True when text, in w's font, fits w with room pixels beside it (the
// control's frame, padding or drop-down arrow).
inline bool textFits(wxWindow* w, const wxString& text, int room) {
    return w->GetTextExtent(text).x <= w->GetSize().x - room;
}

// The room a text box or combo box takes around text by the toolkit's own
// measure: frame, padding and, for a combo box, its arrow.
inline int entryRoom(wxControl* w, const wxString& text) {
    int extent = w->GetTextExtent(text).x;
    return w->GetSizeFromTextSize(extent).x - extent;
}

}  // namespace testutil
