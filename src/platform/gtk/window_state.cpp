#include "platform/gtk/window_state.hpp"

namespace platform::gtk {

namespace {

void OnRealize(GtkWidget* widget, gpointer) {
  gdk_window_set_functions(gtk_widget_get_window(widget),
                           static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  const GdkWindowState state = event->new_window_state;
  if (state & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window);
  if (state & GDK_WINDOW_STATE_FULLSCREEN) gtk_window_unfullscreen(window);
  if (state & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(window);
  return FALSE;
}

}  // namespace

void KeepABar(GtkWindow* window) {
  g_signal_connect(window, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
}

bool SizeImposed(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                              GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED));
}

}  // namespace platform::gtk
