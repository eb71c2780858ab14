/*
 * Makes a window, not yet realised, a layer surface above ordinary windows.
 */
#include "platform/gtk/layer/layer_surface.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace platform::gtk {

void MakeLayerSurface(GtkWindow* window) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "tiverlank");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // Anchored to these two edges alone, the bar sits where the left and top margins from
  // LayerBar::ShowAt put it.
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  // Margins from the output's own corner, whatever panels reserve.
  gtk_layer_set_exclusive_zone(window, -1);
  // Holds until LayerBar::CarryKeyboard sets another mode.
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

}  // namespace platform::gtk
