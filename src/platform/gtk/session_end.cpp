#include "platform/gtk/session_end.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>

#include "platform/backend.hpp"

namespace platform::gtk {

namespace {

bool displayLost = false;

gboolean OnSignal(gpointer) {
  EndSession();
  return G_SOURCE_CONTINUE;
}

// Xlib ends the process when this returns; the settings are written before.
int OnDisplayLost(Display*) {
  displayLost = true;
  EndSession();
  _exit(0);
}

}  // namespace

void CloseAtTheSessionsEnd() {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal, OnSignal, nullptr);
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnDisplayLost);
}

bool DisplayLost() { return displayLost; }

}  // namespace platform::gtk
