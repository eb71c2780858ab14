#pragma once
// The bar as a Wayland layer surface (where the compositor offers them): on the overlay layer,
// anchored at the output's top left corner, asking for no keyboard.
#include <gtk/gtk.h>

namespace platform::gtk {

// Makes the window a layer surface; before the window is realised.
void MakeLayerSurface(GtkWindow* window);

}  // namespace platform::gtk
