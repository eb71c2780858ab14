// A pointer and a keyboard for the tests on headless compositors, which have neither: a virtual
// pointer and keyboard (wlr-virtual-pointer and virtual-keyboard, on wlroots compositors such as
// sway) or KWin's fake input, driven by lines on standard input, each answered "ok" once the
// compositor has taken it. The keyboard is there from the start, as a person's is: one made anew
// for each key (as wtype makes one) may reach the programs after the keys it types.
//   to X Y        the pointer to (X, Y) of the layout, whose size is given at start: a pointer
//                 that reports positions (a tablet, a virtual machine's)
//   by DX DY      the pointer moved by (DX, DY), as a mouse reports it
//   press         the left button pressed
//   release       the left button let go
//   keydown CODE  a key (an evdev code) pressed
//   keyup CODE    and let go
//   touchdown X Y a finger put down at (X, Y) of the layout (KWin alone: wlroots offers no
//                 virtual touch)
//   touchto X Y   the finger moved there
//   touchup       and lifted
// Usage: virtual_pointer WIDTH HEIGHT
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The protocols' interfaces, as wayland-scanner would write them from their XML (which Debian 12
// ships for neither in a package the tests otherwise need).
extern const wl_interface zwlr_virtual_pointer_v1_interface;
extern const wl_interface zwp_virtual_keyboard_v1_interface;
namespace {
const wl_interface* kTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, &wl_seat_interface,
                                &zwlr_virtual_pointer_v1_interface, &wl_seat_interface,
                                &zwp_virtual_keyboard_v1_interface};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kTypes},          {"motion_absolute", "uuuuu", kTypes}, {"button", "uuu", kTypes},
    {"axis", "uuf", kTypes},            {"frame", "", kTypes},                {"axis_source", "u", kTypes},
    {"axis_stop", "uu", kTypes},        {"axis_discrete", "uufi", kTypes},    {"destroy", "", kTypes},
};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kTypes + 5}, {"destroy", "", kTypes}};
const wl_interface kManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
enum PointerRequest { kMotion, kMotionAbsolute, kButton, kAxis, kFrame };
const wl_message kKeyboardManagerRequests[] = {{"create_virtual_keyboard", "on", kTypes + 7}};
const wl_interface kKeyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, kKeyboardManagerRequests, 0,
                                                nullptr};
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kTypes}, {"key", "uuu", kTypes}, {"modifiers", "uuuu", kTypes}, {"destroy", "", kTypes}};
enum KeyboardRequest { kKeymap, kKey, kModifiers };

const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", kTypes},       {"pointer_motion", "ff", kTypes},     {"button", "uu", kTypes},
    {"axis", "uf", kTypes},               {"touch_down", "2uff", kTypes},       {"touch_motion", "2uff", kTypes},
    {"touch_up", "2u", kTypes},           {"touch_cancel", "2", kTypes},        {"touch_frame", "2", kTypes},
    {"pointer_motion_absolute", "3ff", kTypes}, {"keyboard_key", "4uu", kTypes},
};
const wl_interface kFakeInputInterface = {"org_kde_kwin_fake_input", 4, 11, kFakeInputRequests, 0, nullptr};
enum FakeInputRequest {
  kAuthenticate,
  kFakeMotion,
  kFakeButton,
  kFakeTouchDown = 4,
  kFakeTouchMotion,
  kFakeTouchUp,
  kFakeTouchFrame = 8,
  kFakeMotionAbsolute,
  kFakeKey,
};

wl_seat* seat = nullptr;
wl_proxy* manager = nullptr;
wl_proxy* fakeInput = nullptr;
wl_proxy* keyboards = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, "wl_seat") == 0 && !seat)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, kManagerInterface.name) == 0)
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
  if (std::strcmp(interface, kKeyboardManagerInterface.name) == 0)
    keyboards = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManagerInterface, 1));
  if (std::strcmp(interface, kFakeInputInterface.name) == 0 && version >= 4)
    fakeInput = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInputInterface, 4));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

uint32_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}
// A virtual keyboard with the default keymap (US), which it hands the compositor as a file.
wl_proxy* MakeKeyboard() {
  if (!keyboards || !seat) return nullptr;
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  wl_proxy* keyboard = nullptr;
  const int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  if (fd >= 0) {
    const size_t size = std::strlen(text) + 1;
    if (write(fd, text, size) == static_cast<ssize_t>(size)) {
      keyboard = wl_proxy_marshal_constructor(keyboards, 0, &zwp_virtual_keyboard_v1_interface, seat, nullptr);
      wl_proxy_marshal(keyboard, kKeymap, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    }
    close(fd);
  }
  std::free(text);
  if (keymap) xkb_keymap_unref(keymap);
  if (context) xkb_context_unref(context);
  return keyboard;
}
}  // namespace
const wl_interface zwlr_virtual_pointer_v1_interface = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};
const wl_interface zwp_virtual_keyboard_v1_interface = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const uint32_t width = static_cast<uint32_t>(std::atoi(argv[1]));
  const uint32_t height = static_cast<uint32_t>(std::atoi(argv[2]));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  static const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
  wl_display_roundtrip(display);
  wl_proxy* pointer = nullptr;
  wl_proxy* keyboard = nullptr;
  uint32_t modifiers = 0;  // Ctrl's mask of the default keymap, while held
  if (manager) {
    // A compositor with no input device yet may have no seat either (phoc): the pointer goes to
    // its default seat, which it then makes, and the keyboard to that seat.
    pointer = wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, seat, nullptr);
    for (int i = 0; i < 10 && !seat; ++i) wl_display_roundtrip(display);
    keyboard = MakeKeyboard();
  } else if (fakeInput) {
    wl_proxy_marshal(fakeInput, kAuthenticate, "tiverlank tests", "the tests drive the program");
  } else {
    std::fprintf(stderr, "no virtual pointers here\n");
    return 1;
  }
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    double a = 0, b = 0;
    unsigned code = 0;
    const bool to = std::sscanf(line, "to %lf %lf", &a, &b) == 2;
    const bool by = !to && std::sscanf(line, "by %lf %lf", &a, &b) == 2;
    const bool press = std::strncmp(line, "press", 5) == 0, release = std::strncmp(line, "release", 7) == 0;
    const bool keydown = std::sscanf(line, "keydown %u", &code) == 1;
    const bool keyup = !keydown && std::sscanf(line, "keyup %u", &code) == 1;
    const bool touchdown = std::sscanf(line, "touchdown %lf %lf", &a, &b) == 2;
    const bool touchto = !touchdown && std::sscanf(line, "touchto %lf %lf", &a, &b) == 2;
    const bool touchup = std::strncmp(line, "touchup", 7) == 0;
    const uint32_t button = press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
    bool done = true;
    if (pointer) {
      if (to) {
        wl_proxy_marshal(pointer, kMotionAbsolute, Now(), static_cast<uint32_t>(a), static_cast<uint32_t>(b), width,
                         height);
      } else if (by) {
        wl_proxy_marshal(pointer, kMotion, Now(), wl_fixed_from_double(a), wl_fixed_from_double(b));
      } else if (press || release) {
        wl_proxy_marshal(pointer, kButton, Now(), BTN_LEFT, button);
      } else if ((keydown || keyup) && keyboard) {
        wl_proxy_marshal(keyboard, kKey, Now(), code, keydown ? 1u : 0u);
        if (code == KEY_LEFTCTRL) {
          modifiers = keydown ? 4u : 0u;
          wl_proxy_marshal(keyboard, kModifiers, modifiers, 0u, 0u, 0u);
        }
        wl_display_roundtrip(display);
        std::printf("ok\n");
        std::fflush(stdout);
        continue;
      } else {
        done = false;
      }
      if (done) wl_proxy_marshal(pointer, kFrame);
    } else {
      if (to) {
        wl_proxy_marshal(fakeInput, kFakeMotionAbsolute, wl_fixed_from_double(a), wl_fixed_from_double(b));
      } else if (by) {
        wl_proxy_marshal(fakeInput, kFakeMotion, wl_fixed_from_double(a), wl_fixed_from_double(b));
      } else if (press || release) {
        wl_proxy_marshal(fakeInput, kFakeButton, BTN_LEFT, button);
      } else if (keydown || keyup) {
        wl_proxy_marshal(fakeInput, kFakeKey, code, keydown ? 1u : 0u);
      } else if (touchdown || touchto || touchup) {
        constexpr uint32_t kFinger = 0;
        if (touchup)
          wl_proxy_marshal(fakeInput, kFakeTouchUp, kFinger);
        else
          wl_proxy_marshal(fakeInput, touchdown ? kFakeTouchDown : kFakeTouchMotion, kFinger, wl_fixed_from_double(a),
                           wl_fixed_from_double(b));
        wl_proxy_marshal(fakeInput, kFakeTouchFrame);
      } else {
        done = false;
      }
    }
    if (!done) {
      std::printf("what: %s", line);
      std::fflush(stdout);
      continue;
    }
    wl_display_roundtrip(display);
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
