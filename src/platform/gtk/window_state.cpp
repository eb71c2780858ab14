#include "platform/gtk/window_state.hpp"

#include <gdk/gdkx.h>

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
  // A small window of its own kind, which tiling window managers float (i3 tiles normal windows).
  // Openbox takes no notice of the functions a window asks for: it takes minimising and maximising
  // away only from toolbars and menus, and offers them in its window menu to all others. There the
  // bar is a toolbar, which it floats, keeps above and lets take the keyboard as it does a utility.
  GdkScreen* screen = gdk_screen_get_default();
  const bool openbox =
      GDK_IS_X11_SCREEN(screen) && g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "Openbox") == 0;
  gtk_window_set_type_hint(window, openbox ? GDK_WINDOW_TYPE_HINT_TOOLBAR : GDK_WINDOW_TYPE_HINT_UTILITY);
  g_signal_connect(window, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
}

bool SizeImposed(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & (kSizeImposing | GDK_WINDOW_STATE_ICONIFIED));
}

}  // namespace platform::gtk
