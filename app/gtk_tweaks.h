#pragma once
// Adjustments of GTK widgets that the toolkit leaves at sizes too large for
// the window's fixed layout.
class wxSpinButton;
class wxWindow;

// Called before the toolkit starts: the program draws nothing with OpenGL, so
// GDK need not load the OpenGL stack to probe it (about half a second of the
// start-up). A value the user set in GDK_GL is kept.
void skipGtkOpenGlProbe();

// Vertical spin button with its up and down buttons and value packed into
// small fixed sizes (GTK's own minimum needs more than 60 pixels).
void compactSpinButton(wxSpinButton* button);

// Lets a click on the button's arrows move its value by step; false when the
// toolkit steps by one and the caller must do it.
bool setSpinButtonStep(wxSpinButton* button, int step);

// A text field with GTK's inner padding reduced to a few pixels, so that a
// value fills the field's fixed width.
void compactEntry(wxWindow* field);
