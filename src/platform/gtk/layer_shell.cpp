#include "platform/gtk/layer_shell.hpp"

#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstring>

namespace platform::gtk {

namespace {

unsigned offered = 0;  // the version the compositor offered before GTK started, 0 for none

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t version) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<unsigned*>(data) = version;
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

// Asked on a connection of its own, closed again: GTK opens the one it keeps.
unsigned OfferedLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 0;
  unsigned version = 0;
  static const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &version);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return version;
}

}  // namespace

void ChooseWindowSystem() {
  offered = g_getenv("WAYLAND_DISPLAY") ? OfferedLayerShell() : 0;
  // X11 first, also in a Wayland session (through XWayland), where the compositor offers no layer
  // surfaces: only there do keep-above, placement and leaving the taskbar work. Wayland alone is
  // the fallback.
  gdk_set_allowed_backends(offered ? "wayland,*" : "x11,*");
}

bool LayerSurfaces() {
  static const bool layer = [] {
    GdkDisplay* display = gdk_display_get_default();
    return offered && display && !GDK_IS_X11_DISPLAY(display) && gtk_layer_is_supported();
  }();
  return layer;
}

unsigned LayerShellVersion() { return LayerSurfaces() ? gtk_layer_get_protocol_version() : 0; }

void MakeLayerSurface(GtkWindow* window) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "tiverlank");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  // Margins from the output's own corner, whatever panels reserve.
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

}  // namespace platform::gtk
