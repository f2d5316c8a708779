#pragma once
// Where the top-left corner of the paper lies on a printer's device context.
// wxGTK's printer DC means to put its origin there: it undoes the page
// setup's left and top margins, which GTK moved the origin into. But GTK
// takes the margins of the page's orientation (on a landscape page the
// bottom and left ones), so on every page but a portrait one the origin
// lies off the corner and the score would land shifted on the paper.
// GUI thread.
#include <wx/gdicmn.h>

class wxDC;

// The corner in logical units of dc: (0, 0) where the origin is right, and
// for every device context that is no GTK printer DC.
wxPoint paperCorner(wxDC* dc);
