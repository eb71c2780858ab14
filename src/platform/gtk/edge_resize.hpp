#pragma once
// The window has no frame of its own: a press near its left or right edge widens it, as a
// sizeable frame's edge would, and the pointer says so over them. The height is the bar's.
#include <gtk/gtk.h>

namespace platform::gtk {

// Gives the window its widening edges, for as long as it lives; before it is shown.
void WidenByEdges(GtkWindow* window);

}  // namespace platform::gtk
