#include "platform/gtk/layer_shell.hpp"

#include "platform/gtk/bar_keeper.hpp"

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

// Carries out the keyboard keeper's orders on the window.
class Keyboard {
 public:
  explicit Keyboard(GtkWindow* window) : window_(window), keeper_(LayerShellVersion() >= 4) {}

  void Carry(KeyboardKeeper::Orders (KeyboardKeeper::*what)()) {
    const KeyboardKeeper::Orders orders = (keeper_.*what)();
    if (orders.ask) {
      constexpr GtkLayerShellKeyboardMode kModes[] = {GTK_LAYER_SHELL_KEYBOARD_MODE_NONE,
                                                      GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND,
                                                      GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE};
      gtk_layer_set_keyboard_mode(window_, kModes[static_cast<int>(*orders.ask)]);
    }
    if (orders.leaveTheScreen && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
      gtk_widget_hide(GTK_WIDGET(window_));
      gtk_widget_show(GTK_WIDGET(window_));
    }
  }

 private:
  GtkWindow* window_;
  KeyboardKeeper keeper_;
};

Keyboard& KeyboardOf(GtkWidget* window) {
  return *static_cast<Keyboard*>(g_object_get_data(G_OBJECT(window), "tiverlank-keyboard"));
}

// Only the pointer's own coming to the bar and going from it: not its going over to the close box
// or the title, inside the bar (told by their own windows too), nor the crossings a grab makes (a
// press, a drag).
bool CrossesTheBar(GtkWidget* widget, const GdkEventCrossing* event) {
  return event->window == gtk_widget_get_window(widget) && event->detail != GDK_NOTIFY_INFERIOR &&
         event->detail != GDK_NOTIFY_VIRTUAL && event->mode == GDK_CROSSING_NORMAL;
}
gboolean OnEnter(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
  if (CrossesTheBar(widget, event)) KeyboardOf(widget).Carry(&KeyboardKeeper::PointerIn);
  return FALSE;
}
// Seen before the drag's own handling, which takes the press for itself (PressClaimed).
void OnPress(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer window) {
  KeyboardOf(GTK_WIDGET(window)).Carry(&KeyboardKeeper::Pressed);
}
gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
  if (CrossesTheBar(widget, event)) KeyboardOf(widget).Carry(&KeyboardKeeper::PointerOut);
  return FALSE;
}
gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer) {
  KeyboardOf(widget).Carry(&KeyboardKeeper::KeyboardCame);
  return FALSE;
}
// The keyboard gone elsewhere, or the bar hidden.
gboolean OnKeyboardGone(GtkWidget* widget, GdkEvent*, gpointer) {
  KeyboardOf(widget).Carry(&KeyboardKeeper::KeyboardGone);
  return FALSE;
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
  g_object_set_data_full(G_OBJECT(window), "tiverlank-keyboard", new Keyboard(window),
                         [](gpointer keyboard) { delete static_cast<Keyboard*>(keyboard); });
  gtk_widget_add_events(GTK_WIDGET(window),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                            GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(window, "enter-notify-event", G_CALLBACK(OnEnter), nullptr);
  GtkGesture* press = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(OnPress), window);
  g_object_set_data_full(G_OBJECT(window), "tiverlank-keyboard-press", press, g_object_unref);
  g_signal_connect(window, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnKeyboardGone), nullptr);
  g_signal_connect(window, "unmap-event", G_CALLBACK(OnKeyboardGone), nullptr);
}

void PressClaimed(GtkWindow* window) {
  if (auto* press = static_cast<GtkEventController*>(g_object_get_data(G_OBJECT(window), "tiverlank-keyboard-press")))
    gtk_event_controller_reset(press);
}

}  // namespace platform::gtk
