#include "platform/gtk/window_system.hpp"

#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstring>

namespace platform::gtk {

namespace {

unsigned offered = 0;  // the version the compositor offered before GTK started, 0 for none
WindowSystem settled = WindowSystem::X11;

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

void SettleWindowSystem() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || GDK_IS_X11_DISPLAY(display)) {
    settled = WindowSystem::X11;
  } else {
    settled = offered && gtk_layer_is_supported() ? WindowSystem::LayerSurface : WindowSystem::WaylandToplevel;
  }
}

WindowSystem TheWindowSystem() { return settled; }

unsigned LayerShellVersion() { return settled == WindowSystem::LayerSurface ? gtk_layer_get_protocol_version() : 0; }

}  // namespace platform::gtk
