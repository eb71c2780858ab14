#include "platform/gtk/session_end.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "common/pause.hpp"
#include "platform/backend.hpp"
#include "platform/gtk/window_system.hpp"

namespace platform::gtk {

namespace {

bool displayLost = false;
// Readable once a signal that ends the session has come; written from the signal handler, which
// may do no more than that.
int sessionEndSignalled = -1;

void OnSignal(int) {
  const int saved = errno;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(sessionEndSignalled, &one, sizeof one);
  errno = saved;
}

gboolean OnSessionEndSignalled(gint fd, GIOCondition, gpointer) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
  EndSession();
  return G_SOURCE_CONTINUE;
}

// Xlib ends the process when this returns; the settings are written before.
int OnDisplayLost(Display*) {
  displayLost = true;
  EndSession();
  _exit(0);
}

// GDK ends the process with exit code 1 once the compositor's connection breaks, when it next
// writes a frame to it or reads from it, and has no word for it. This source comes first among the
// main loop's: it writes what is queued before GDK does, and looks at the connection after each wait.
struct CompositorWatch {
  GSource source;
  wl_display* display;
  gpointer tag;
};

[[noreturn]] void OnCompositorGone() {
  displayLost = true;
  EndSession();
  _exit(0);
}

gboolean PrepareCompositorWatch(GSource* source, gint* timeout) {
  *timeout = -1;
  // A write to a broken connection fails here rather than in GDK; with nothing queued it costs no
  // call to the system, where a look at the connection before each wait cost one.
  if (wl_display_flush(reinterpret_cast<CompositorWatch*>(source)->display) < 0 && errno != EAGAIN) OnCompositorGone();
  return FALSE;
}

gboolean CheckCompositorWatch(GSource* source) {
  return (g_source_query_unix_fd(source, reinterpret_cast<CompositorWatch*>(source)->tag) & (G_IO_HUP | G_IO_ERR)) != 0;
}

gboolean DispatchCompositorWatch(GSource*, GSourceFunc, gpointer) { OnCompositorGone(); }

void WatchTheCompositor(GdkDisplay* display) {
  static GSourceFuncs functions{
      PrepareCompositorWatch, CheckCompositorWatch, DispatchCompositorWatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&functions, sizeof(CompositorWatch));
  auto* watch = reinterpret_cast<CompositorWatch*>(source);
  watch->display = gdk_wayland_display_get_wl_display(display);
  watch->tag =
      g_source_add_unix_fd(source, wl_display_get_fd(watch->display), static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR));
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace

void WatchForTheSessionsEnd() {
  sessionEndSignalled = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sessionEndSignalled >= 0) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      struct sigaction inherited {};
      if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(signal, &action, nullptr);
    }
    g_unix_fd_add(sessionEndSignalled, G_IO_IN, OnSessionEndSignalled, nullptr);
  }
  if (TheWindowSystem() == WindowSystem::X11) {
    XSetIOErrorHandler(OnDisplayLost);
  } else {
    WatchTheCompositor(gdk_display_get_default());
  }
}

bool DisplayLost() { return displayLost; }

void SleepUnlessTheSessionEnds(unsigned milliseconds) {
  if (sessionEndSignalled < 0) {
    PauseThread(milliseconds);
    return;
  }
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(milliseconds) * 1000;
  for (gint64 left = until - g_get_monotonic_time(); left > 0; left = until - g_get_monotonic_time()) {
    pollfd signalled{sessionEndSignalled, POLLIN, 0};
    const int ready = ::poll(&signalled, 1, static_cast<int>((left + 999) / 1000));
    if (ready > 0) {
      // Answered here, as Windows has it answered during its sleep: the window is gone before
      // the sleeper would show it again.
      OnSessionEndSignalled(sessionEndSignalled, G_IO_IN, nullptr);
      return;
    }
    if (ready < 0 && errno != EINTR) {
      PauseThread(static_cast<unsigned>((left + 999) / 1000));
      return;
    }
  }
}

}  // namespace platform::gtk
