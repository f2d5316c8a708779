/*
 * Makes Quorin the wxWidgets application class and supplies the program's entry point.
 */
#include "app/Quorin.h"

wxIMPLEMENT_APP(Quorin);
