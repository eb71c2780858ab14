// A window of the user's own, for the tests: it appends the name of each key it gets to the file
// given, one a line, and "ready" once it is on screen and "focus in"/"focus out" as the keyboard
// comes and goes, so a test can tell whether what is typed reaches it.
// Usage: key_witness FILE
#include <gtk/gtk.h>

#include <cstdio>

namespace {

FILE* out = nullptr;

void Say(const char* what) {
  std::fprintf(out, "%s\n", what);
  std::fflush(out);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  const char* name = gdk_keyval_name(event->keyval);
  Say(name ? name : "?");
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 || !(out = std::fopen(argv[1], "a"))) return 2;
  // Dark, so that screenshots tell the bar from it.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #202020; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // No title bar, whose light colours a screenshot could take for the bar.
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_title(GTK_WINDOW(window), "witness");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  // As large as the screen lets it be, wherever the compositor places new windows: a click
  // anywhere off the bar is the window's.
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     Say("ready");
                     return FALSE;
                   }), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     Say("focus in");
                     return FALSE;
                   }), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     Say("focus out");
                     return FALSE;
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  std::fclose(out);
  return 0;
}
