/*
 * Lists the compositor's globals through a short-lived registry on a private queue, and binds the
 * wanted ones before it returns.
 */
#include "platform/gtk/wayland_globals.hpp"

#include <wayland-client.h>

#include <cstring>
#include <vector>

namespace platform::gtk {

void BindGlobals(wl_display* display, std::initializer_list<WantedGlobal> wanted) {
  std::vector<WantedGlobal> wants(wanted);
  static const wl_registry_listener listener{
      [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        for (const WantedGlobal& want : *static_cast<std::vector<WantedGlobal>*>(data)) {
          if (*want.bound || std::strcmp(interface, want.interface->name) != 0) continue;
          *want.bound = wl_registry_bind(registry, name, want.interface, want.version);
          // Before the compositor has even seen the bind, so none of its events is lost.
          wl_proxy_set_queue(static_cast<wl_proxy*>(*want.bound), nullptr);
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_event_queue* queue = wl_display_create_queue(display);
  // The registry inherits the wrapper's queue at creation; moved there afterwards, it could
  // already have had events put on the default queue.
  auto* own = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(own), queue);
  wl_registry* registry = wl_display_get_registry(own);
  wl_registry_add_listener(registry, &listener, &wants);
  // The compositor announces its globals before it answers the round trip, so whatever is still
  // null after this is not on offer.
  wl_display_roundtrip_queue(display, queue);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(own);
  wl_event_queue_destroy(queue);
}

}  // namespace platform::gtk
