#pragma once
// The compositor's globals a backend part wants, bound on GDK's connection, outside GDK's dispatch
// of events (one round trip). What the compositor does not offer stays null.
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
