// The floor the native tiverlank is measured against: a GTK window that does
// nothing but set its title from the boot-time clock every 10 ms.
#include <gtk/gtk.h>
#include <time.h>

#include <cstdio>

namespace {
gboolean Tick(gpointer window) {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  char title[32];
  std::snprintf(title, sizeof title, "%lld", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  gtk_window_set_title(GTK_WINDOW(window), title);
  return G_SOURCE_CONTINUE;
}
}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 112, 1);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show(window);
  g_timeout_add(10, Tick, window);
  gtk_main();
  return 0;
}
