#include "platform/gtk/edge_resize.hpp"

namespace platform::gtk {

std::optional<Grip> GripOf(GtkWidget* window, const GdkEvent* event, double x) {
  GtkWidget* target = event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
  const bool onAButton = target && (GTK_IS_BUTTON(target) || gtk_widget_get_ancestor(target, GTK_TYPE_BUTTON));
  return GripAt(x, gtk_widget_get_allocated_width(window), onAButton);
}

namespace {

// Taken before the title bar's own handling, which would take the press as a move. Either way
// (widened here, moved by the title bar) the window manager takes the pointer over and the
// press's release never comes here: the gesture forgets the press at once, or it would wait for
// that release and let the next press go by as part of the old one. A press on the close box is
// only let by: forgotten, it would be taken from the button too, which then never clicks.
void OnPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble, gpointer window) {
  const GdkEvent* event = gtk_gesture_get_last_event(
      GTK_GESTURE(gesture), gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
  const std::optional<Grip> grip = GripOf(GTK_WIDGET(window), event, x);
  if (!event || !grip || *grip == Grip::Middle) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    if (grip) gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  gdouble rootX = 0, rootY = 0;
  gdk_event_get_root_coords(event, &rootX, &rootY);
  const guint32 time = gdk_event_get_time(event);
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
  gtk_window_begin_resize_drag(GTK_WINDOW(window),
                               *grip == Grip::LeftEdge ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST,
                               GDK_BUTTON_PRIMARY, static_cast<gint>(rootX), static_cast<gint>(rootY), time);
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  int originX = 0, originY = 0;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  gdk_window_get_origin(gdk, &originX, &originY);
  const std::optional<Grip> grip = GripOf(widget, reinterpret_cast<const GdkEvent*>(event), event->x_root - originX);
  const bool onEdge = grip && *grip != Grip::Middle;
  GdkCursor* cursor = onEdge ? gdk_cursor_new_from_name(gdk_window_get_display(gdk), "ew-resize") : nullptr;
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

}  // namespace

void WidenByEdges(GtkWindow* window, bool byTheWindowManager) {
  gtk_widget_add_events(GTK_WIDGET(window), GDK_POINTER_MOTION_MASK);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  if (!byTheWindowManager) return;
  GtkGesture* press = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(OnPressed), window);
  // A window does not own its gestures: this one goes with the window.
  g_object_set_data_full(G_OBJECT(window), "tiverlank-edge-press", press, g_object_unref);
}

}  // namespace platform::gtk
