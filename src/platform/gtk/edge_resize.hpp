#pragma once
// The window has no frame of its own: a press near its left or right edge widens it, as a
// sizeable frame's edge would, and the pointer says so over them. The height is the bar's. The
// close box keeps its presses wherever it is drawn.
#include <gtk/gtk.h>

#include <optional>

#include "platform/gtk/rules/layer_placement.hpp"

namespace platform::gtk {

// Gives the window its widening edges, for as long as it lives; before it is shown. The window
// manager widens it; where the program widens it itself (a layer surface), only the pointer's
// shape over the edges is given.
void WidenByEdges(GtkWindow* window, bool byTheWindowManager = true);

// What a press or the pointer at x (from the window's left) takes hold of, the widget under it
// being the event's: nothing where that is a button.
std::optional<Grip> GripOf(GtkWidget* window, const GdkEvent* event, double x);

}  // namespace platform::gtk
