#pragma once
// The compositor's globals a backend part wants, bound on GDK's connection, outside GDK's dispatch
// of events (one round trip, on a queue of its own: GDK's events and those of gtk-layer-shell stay
// queued for their own time, not handled in the middle of the caller's). What the compositor does
// not offer stays null; what is bound has its events on GDK's queue.
#include <cstdint>
#include <initializer_list>

struct wl_display;
struct wl_interface;

namespace platform::gtk {

struct WantedGlobal {
  const wl_interface* interface;
  std::uint32_t version;
  void** bound;  // the first global of that interface, bound at `version`
};

void BindGlobals(wl_display* display, std::initializer_list<WantedGlobal> wanted);

}  // namespace platform::gtk
