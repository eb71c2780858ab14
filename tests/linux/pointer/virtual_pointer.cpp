// A pointer for the tests on a headless wlroots compositor (sway), which has none: a virtual
// pointer (the wlr-virtual-pointer protocol), driven by lines on standard input, each answered
// "ok" once the compositor has taken it:
//   to X Y        the pointer to (X, Y) of the layout, whose size is given at start
//   by DX DY      the pointer moved by (DX, DY)
//   press         the left button pressed
//   release       the left button let go
// Usage: virtual_pointer WIDTH HEIGHT
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The protocol's two interfaces, as wayland-scanner would write them from its XML (which Debian 12
// ships in no package).
extern const wl_interface zwlr_virtual_pointer_v1_interface;
namespace {
const wl_interface* kTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, &wl_seat_interface,
                                &zwlr_virtual_pointer_v1_interface};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kTypes},          {"motion_absolute", "uuuuu", kTypes}, {"button", "uuu", kTypes},
    {"axis", "uuf", kTypes},            {"frame", "", kTypes},                {"axis_source", "u", kTypes},
    {"axis_stop", "uu", kTypes},        {"axis_discrete", "uufi", kTypes},    {"destroy", "", kTypes},
};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kTypes + 5}, {"destroy", "", kTypes}};
const wl_interface kManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
enum PointerRequest { kMotion, kMotionAbsolute, kButton, kAxis, kFrame };

wl_seat* seat = nullptr;
wl_proxy* manager = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0 && !seat)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, kManagerInterface.name) == 0)
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

uint32_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}
}  // namespace
const wl_interface zwlr_virtual_pointer_v1_interface = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const uint32_t width = static_cast<uint32_t>(std::atoi(argv[1]));
  const uint32_t height = static_cast<uint32_t>(std::atoi(argv[2]));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  static const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
  wl_display_roundtrip(display);
  if (!seat || !manager) {
    std::fprintf(stderr, "no virtual pointers here\n");
    return 1;
  }
  auto* pointer = wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, seat, nullptr);
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[128];
  double x = 0, y = 0;
  while (std::fgets(line, sizeof line, stdin)) {
    double a = 0, b = 0;
    if (std::sscanf(line, "to %lf %lf", &a, &b) == 2) {
      x = a, y = b;
      wl_proxy_marshal(pointer, kMotionAbsolute, Now(), static_cast<uint32_t>(x), static_cast<uint32_t>(y), width, height);
    } else if (std::sscanf(line, "by %lf %lf", &a, &b) == 2) {
      x += a, y += b;
      wl_proxy_marshal(pointer, kMotion, Now(), wl_fixed_from_double(a), wl_fixed_from_double(b));
    } else if (std::strncmp(line, "press", 5) == 0) {
      wl_proxy_marshal(pointer, kButton, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    } else if (std::strncmp(line, "release", 7) == 0) {
      wl_proxy_marshal(pointer, kButton, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
      std::printf("what: %s", line);
      std::fflush(stdout);
      continue;
    }
    wl_proxy_marshal(pointer, kFrame);
    wl_display_roundtrip(display);
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
