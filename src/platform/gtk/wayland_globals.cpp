#include "platform/gtk/wayland_globals.hpp"

#include <wayland-client.h>

#include <cstring>
#include <vector>

namespace platform::gtk {

void BindGlobals(wl_display* display, std::initializer_list<WantedGlobal> wanted) {
  std::vector<WantedGlobal> wants(wanted);
  static const wl_registry_listener listener{
      [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        for (const WantedGlobal& want : *static_cast<std::vector<WantedGlobal>*>(data))
          if (!*want.bound && std::strcmp(interface, want.interface->name) == 0)
            *want.bound = wl_registry_bind(registry, name, want.interface, want.version);
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &wants);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
}

}  // namespace platform::gtk
