#pragma once
// The window has no frame of its own: a press near its left or right edge widens it, as a
// sizeable frame's edge would, and the pointer says so over them. The height is the bar's.
#include <gtk/gtk.h>

namespace platform::gtk {

// Gives the window its widening edges, for as long as it lives; before it is shown. The window
// manager widens it; where the program widens it itself (a layer surface), only the pointer's
// shape over the edges is given.
void WidenByEdges(GtkWindow* window, bool byTheWindowManager = true);

// Whether x (from the window's left) is on its left or right edge, and which.
bool OnEdge(GtkWidget* widget, double x, GdkWindowEdge& edge);

}  // namespace platform::gtk
