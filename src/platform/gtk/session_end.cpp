#include "platform/gtk/session_end.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <utility>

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

void TakeTheSignal() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(sessionEndSignalled, &count, sizeof count);
}

// The display is gone (the X server, or the compositor's connection): the settings are written
// before the process ends, as Xlib or GDK would end it.
[[noreturn]] void EndWithTheDisplay() {
  displayLost = true;
  EndSession();
  _exit(0);
}

// Xlib would end the process once this returned, the settings unwritten.
int OnDisplayLost(Display*) { EndWithTheDisplay(); }

// One source watches for both ends, the signal and, on Wayland, the compositor's connection: each
// source costs every pass of the main loop, and it passes twice a frame.
//
// GDK ends the process with exit code 1 once the compositor's connection breaks, when it next
// writes a frame to it or reads from it, and has no word for it. This source comes first among the
// main loop's: it writes what is queued before GDK does, and looks at the connection after each wait.
//
// A signal is answered in the pass after the one that finds it. A source this far ahead that is
// ready at the check keeps GDK's from being checked, and so from finishing the read GDK's prepared;
// GDK's last flush then waits for that read forever. Ready at the prepare, it keeps GDK's from
// preparing one. (Its descriptors are polled as plain records: GLib takes a source whose own
// descriptors have an event as ready, whatever its check says.)
struct SessionWatch {
  GSource source;
  wl_display* display;  // null on X11
  GPollFD connection;
  GPollFD signalled;
  bool signalCame;
};

gboolean PrepareSessionWatch(GSource* source, gint* timeout) {
  auto* watch = reinterpret_cast<SessionWatch*>(source);
  if (watch->signalCame) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = -1;
  // A write to a broken connection fails here rather than in GDK; with nothing queued it costs no
  // call to the system, where a look at the connection before each wait cost one.
  if (watch->display && wl_display_flush(watch->display) < 0 && errno != EAGAIN) EndWithTheDisplay();
  return FALSE;
}

gboolean CheckSessionWatch(GSource* source) {
  auto* watch = reinterpret_cast<SessionWatch*>(source);
  if ((watch->connection.revents & (G_IO_HUP | G_IO_ERR)) != 0) return TRUE;
  if ((watch->signalled.revents & G_IO_IN) != 0) {
    TakeTheSignal();
    watch->signalCame = true;
  }
  return FALSE;
}

gboolean DispatchSessionWatch(GSource* source, GSourceFunc, gpointer) {
  auto* watch = reinterpret_cast<SessionWatch*>(source);
  if (!std::exchange(watch->signalCame, false)) EndWithTheDisplay();
  EndSession();
  return G_SOURCE_CONTINUE;
}

void WatchTheSession(GdkDisplay* display) {
  static GSourceFuncs functions{PrepareSessionWatch, CheckSessionWatch, DispatchSessionWatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&functions, sizeof(SessionWatch));
  auto* watch = reinterpret_cast<SessionWatch*>(source);
  watch->display = TheWindowSystem() == WindowSystem::X11 ? nullptr : gdk_wayland_display_get_wl_display(display);
  watch->connection = {watch->display ? wl_display_get_fd(watch->display) : -1, G_IO_HUP | G_IO_ERR, 0};
  watch->signalled = {sessionEndSignalled, G_IO_IN, 0};
  watch->signalCame = false;
  if (watch->connection.fd >= 0) g_source_add_poll(source, &watch->connection);
  if (watch->signalled.fd >= 0) g_source_add_poll(source, &watch->signalled);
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
  }
  if (TheWindowSystem() == WindowSystem::X11) XSetIOErrorHandler(OnDisplayLost);
  WatchTheSession(gdk_display_get_default());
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
      TakeTheSignal();
      EndSession();
      return;
    }
    if (ready < 0 && errno != EINTR) {
      PauseThread(static_cast<unsigned>((left + 999) / 1000));
      return;
    }
  }
}

}  // namespace platform::gtk
