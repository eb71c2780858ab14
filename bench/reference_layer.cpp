// The least a clock drawn at the display's rate costs on a Wayland compositor with layer shell,
// which the program is measured against (bench/measure_linux.py): a layer surface as wide and
// high as the bar, with two shared-memory buffers made once and drawn in turn after each frame
// callback, only the cells that changed drawn and damaged (as swaybar draws). No toolkit.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "reference_caption.hpp"

// The protocol's interfaces, as wayland-scanner would write them from its XML (which Debian ships
// in no package the project otherwise needs).
extern const wl_interface zwlr_layer_surface_v1_interface;
namespace {
// One entry for each message argument, null where it is no object of a known interface. The four
// leading nulls serve messages of up to four plain arguments, such as set_margin; from index 4 on
// the entries match get_layer_surface's five arguments in order.
const wl_interface* kTypes[] = {nullptr, nullptr, nullptr, nullptr, &zwlr_layer_surface_v1_interface,
                                &wl_surface_interface, &wl_output_interface, nullptr, nullptr};
const wl_message kShellRequests[] = {{"get_layer_surface", "no?ous", kTypes + 4}, {"destroy", "3", kTypes}};
const wl_interface kShellInterface = {"zwlr_layer_shell_v1", 1, 2, kShellRequests, 0, nullptr};
// A request's place here is its opcode, the number main and OnConfigure send it by (set_margin is
// 3, ack_configure 6), so the order must not change.
const wl_message kSurfaceRequests[] = {{"set_size", "uu", kTypes},   {"set_anchor", "u", kTypes},
                                       {"set_exclusive_zone", "i", kTypes}, {"set_margin", "iiii", kTypes},
                                       {"set_keyboard_interactivity", "u", kTypes}, {"get_popup", "o", kTypes},
                                       {"ack_configure", "u", kTypes}, {"destroy", "", kTypes}};
const wl_message kSurfaceEvents[] = {{"configure", "uuu", kTypes}, {"closed", "", kTypes}};
}  // namespace
const wl_interface zwlr_layer_surface_v1_interface = {"zwlr_layer_surface_v1", 1, 8, kSurfaceRequests, 2,
                                                      kSurfaceEvents};

namespace {
// The bar holds 22 whole cells: the last, cell 21, ends at 6 + 22 * 8 = 182, within the 184
// pixels.
constexpr int kWidth = 184, kHeight = 22, kCell = 8, kLeft = 6;

// Each character a cell of a 5 x 7 pattern, its rows doubled, one bit a pixel (the top row first).
const std::uint8_t* Pattern(char c) {
  // Bit 16 is the leftmost of a row's five pixels: 17 inks both edges, 4 only the middle.
  static const std::uint8_t kDigits[10][7] = {
      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},     {14, 17, 1, 2, 4, 8, 31},
      {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},    {31, 16, 30, 1, 1, 17, 14},
      {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},      {14, 17, 17, 14, 17, 17, 14},
      {14, 17, 17, 15, 1, 2, 12}};
  static const std::uint8_t kColon[7] = {0, 12, 12, 0, 12, 12, 0}, kDot[7] = {0, 0, 0, 0, 0, 12, 12},
                            kPlus[7] = {0, 4, 4, 31, 4, 4, 0}, kBlank[7] = {};
  // Any other character gives the blank, the terminating zero included, so drawing a zero clears
  // its cell.
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return c == ':' ? kColon : c == '.' ? kDot : c == '+' ? kPlus : kBlank;
}

// One of the two images. The compositor may be reading its pixels from the commit until the
// release event, and held marks that time.
struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool held = false;
  // The caption in this buffer's own pixels, which can be older than the one on the surface.
  char drawn[32] = {};
  bool whole = true;
};

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_proxy* shell = nullptr;
  wl_surface* surface = nullptr;
  wl_proxy* layer = nullptr;
  Buffer buffers[2];
  char shown[32] = {};
  bool configured = false;
};

// Writes the background as well as the ink, so the cell's old character needs no clearing first.
// The three columns right of the pattern keep characters apart.
void DrawCell(std::uint32_t* pixels, int cell, char c) {
  if (kLeft + (cell + 1) * kCell > kWidth) return;  // past the bar's end
  const std::uint8_t* rows = Pattern(c);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const int row = (y - 4) / 2, column = x;
      const bool ink = row >= 0 && row < 7 && column < 5 && (rows[row] >> (4 - column) & 1);
      pixels[y * kWidth + kLeft + cell * kCell + x] = ink ? 0xff2e3436 : 0xffe8e8e7;
    }
  }
}

void Draw(Client& client);

// A frame callback fires once, so it is destroyed here and Draw asks for the next.
void OnFrame(void* data, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  Draw(*static_cast<Client*>(data));
}

// Brings a free buffer up to date and commits it. Two comparisons run side by side: against the
// buffer's own caption for what to draw, and against the surface's for what to damage.
void Draw(Client& client) {
  Buffer* buffer = !client.buffers[0].held ? &client.buffers[0] : !client.buffers[1].held ? &client.buffers[1] : nullptr;
  char caption[32];
  ReferenceCaption(caption);
  if (!buffer) return;
  if (buffer->whole)
    for (int i = 0; i < kWidth * kHeight; ++i) buffer->pixels[i] = 0xffe8e8e7;
  // An empty span, which stays empty when no cell differs from the surface.
  int from = 32, to = 0;
  for (int i = 0; i < 31; ++i) {
    if (buffer->whole || caption[i] != buffer->drawn[i]) DrawCell(buffer->pixels, i, caption[i]);
    if (caption[i] != client.shown[i]) {
      from = from < i ? from : i;
      to = i + 1;
    }
    // Stops only where all three texts have a zero. Where the new caption ends before an older
    // one, its zero still differs and blanks that cell.
    if (!caption[i] && !buffer->drawn[i] && !client.shown[i]) break;
  }
  std::memcpy(buffer->drawn, caption, sizeof caption);
  std::memcpy(client.shown, caption, sizeof caption);
  buffer->whole = false;
  wl_surface_attach(client.surface, buffer->buffer, 0, 0);
  // With "1:46 36.29" in this buffer, "1:46 36.30" on the surface and "1:46 36.31" to show, cells
  // 8 and 9 are drawn but only cell 9 is damaged: x 78, 8 wide.
  if (to > from) wl_surface_damage_buffer(client.surface, kLeft + from * kCell, 0, (to - from) * kCell, kHeight);
  static const wl_callback_listener frameListener{&OnFrame};
  // Asked for before the commit, because the request takes effect with it; this is what keeps the
  // drawing going.
  wl_callback_add_listener(wl_surface_frame(client.surface), &frameListener, &client);
  wl_surface_commit(client.surface);
  buffer->held = true;
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto& client = *static_cast<Client*>(data);
  // Version 4 is the first whose surfaces have damage_buffer, which Draw uses.
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    client.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, kShellInterface.name) == 0)
    client.shell = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kShellInterface, 1));
}

void OnConfigure(void* data, wl_proxy* layer, uint32_t serial, uint32_t, uint32_t) {
  wl_proxy_marshal(layer, 6, serial);  // ack_configure
  auto& client = *static_cast<Client*>(data);
  // Only the first configure starts the drawing. Another Draw from here would begin a second chain
  // of frame callbacks beside the running one.
  if (!client.configured) {
    client.configured = true;
    Draw(client);
  }
}

void OnClosed(void*, wl_proxy*) { _exit(0); }

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  Client client;
  static const wl_registry_listener registryListener{&OnGlobal, [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &client);
  // Waits until the compositor has answered, so OnGlobal has seen the globals before they are
  // checked.
  wl_display_roundtrip(display);
  if (!client.compositor || !client.shm || !client.shell) return 1;
  const int stride = kWidth * 4, size = stride * kHeight;
  const int fd = memfd_create("reference", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 2 * size) != 0) return 1;
  // Shared, so that the compositor sees what is drawn here. Each buffer takes 184 * 4 * 22 = 16192
  // bytes, the second starting at that offset.
  auto* memory = static_cast<std::uint8_t*>(mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, 2 * size);
  static const wl_buffer_listener bufferListener{[](void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }};
  for (int i = 0; i < 2; ++i) {
    Buffer& buffer = client.buffers[i];
    buffer.buffer = wl_shm_pool_create_buffer(pool, i * size, kWidth, kHeight, stride, WL_SHM_FORMAT_ARGB8888);
    buffer.pixels = reinterpret_cast<std::uint32_t*>(memory + i * size);
    wl_buffer_add_listener(buffer.buffer, &bufferListener, &buffer);
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  // get_layer_surface(new id, surface, any output, the overlay layer, namespace)
  client.layer = wl_proxy_marshal_constructor(client.shell, 0, &zwlr_layer_surface_v1_interface, nullptr,
                                              client.surface, nullptr, 3u, "reference");
  using Configure = void (*)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t);
  using Closed = void (*)(void*, wl_proxy*);
  // Static because the proxy keeps the pointer, not a copy; the members must stand in the order of
  // kSurfaceEvents.
  static struct {
    Configure configure;
    Closed closed;
  } layerListener{&OnConfigure, &OnClosed};
  wl_proxy_add_listener(client.layer, reinterpret_cast<void (**)(void)>(&layerListener), &client);
  wl_proxy_marshal(client.layer, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight));  // set_size
  wl_proxy_marshal(client.layer, 1, 1u | 4u);                  // set_anchor: top, left
  wl_proxy_marshal(client.layer, 3, 300, 0, 0, 400);            // set_margin: top, right, bottom, left
  // A commit without a buffer, as layer shell requires: it brings the first configure, and only
  // after that is acknowledged may a buffer be attached.
  wl_surface_commit(client.surface);
  // Sends the queued requests, waits for events and runs the listeners; it ends when the
  // connection fails.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
