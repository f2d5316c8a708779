#pragma once
// Adjustments of GTK widgets that the toolkit leaves at sizes too large for
// the window's fixed layout.
class wxSpinButton;

// Vertical spin button with its up and down buttons and value packed into
// small fixed sizes (GTK's own minimum needs more than 60 pixels).
void compactSpinButton(wxSpinButton* button);
