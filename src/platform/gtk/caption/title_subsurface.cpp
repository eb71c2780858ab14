/*
 * Puts a Wayland subsurface below a GTK window's surface and fills it from two shared-memory
 * buffers, each with a cairo surface over the same pixels. Place has to succeed before Free, since
 * it makes the buffers that Free hands out; the caller draws in one and passes it to Commit or
 * CommitWithTheBar. The compositor answers through two listeners: a release clears the buffer's
 * held flag, and a frame callback runs frameDone_.
 */
#include "platform/gtk/caption/title_subsurface.hpp"

#include "platform/gtk/wayland_globals.hpp"

#include <gdk/gdkwayland.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <memory>
#include <utility>

namespace platform::gtk {

namespace {

// Bound once for the display's life: a surface is made anew at every show (Ctrl+H), and version 1
// of wl_shm cannot be released, so a binding per surface would leave one more in the compositor
// each time.
struct Globals {
  wl_shm* shm = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  ~Globals() {
    if (subcompositor) wl_subcompositor_destroy(subcompositor);
    if (shm) wl_shm_destroy(shm);
  }
};

// The first call binds the globals and hangs them on the GdkDisplay, whose object data deletes
// them. A pointer left null by BindGlobals stays null for later calls too, hence the test in Make.
const Globals& GlobalsOf(GdkDisplay* display) {
  constexpr char kKey[] = "tiverlank-title-globals";
  if (auto* bound = static_cast<Globals*>(g_object_get_data(G_OBJECT(display), kKey))) return *bound;
  auto* bound = new Globals;
  BindGlobals(gdk_wayland_display_get_wl_display(display),
              {{&wl_shm_interface, 1, reinterpret_cast<void**>(&bound->shm)},
               {&wl_subcompositor_interface, 1, reinterpret_cast<void**>(&bound->subcompositor)}});
  g_object_set_data_full(G_OBJECT(display), kKey, bound, [](gpointer data) { delete static_cast<Globals*>(data); });
  return *bound;
}

}  // namespace

std::unique_ptr<TitleSubsurface> TitleSubsurface::Make(GdkWindow* native, std::function<void()> frameDone) {
  GdkDisplay* display = gdk_window_get_display(native);
  wl_surface* parent = gdk_wayland_window_get_wl_surface(native);
  if (!parent) return nullptr;
  const Globals& globals = GlobalsOf(display);
  if (!globals.shm || !globals.subcompositor) return nullptr;
  std::unique_ptr<TitleSubsurface> made(new TitleSubsurface);
  made->shm_ = globals.shm;
  made->subcompositor_ = globals.subcompositor;
  wl_compositor* compositor = gdk_wayland_display_get_wl_compositor(display);
  made->native_ = native;
  made->parent_ = parent;
  made->frameDone_ = std::move(frameDone);
  made->surface_ = wl_compositor_create_surface(compositor);
  made->subsurface_ = wl_subcompositor_get_subsurface(made->subcompositor_, made->surface_, parent);
  wl_subsurface_place_below(made->subsurface_, parent);
  // Its frames are its own, shown as they come, not with the bar's (but for the first at each
  // size: CommitWithTheBar).
  wl_subsurface_set_desync(made->subsurface_);
  // An empty region takes no input, whereas a surface with no region set takes it over its whole
  // area. Setting copies the region, so it can go at once.
  wl_region* nothing = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(made->surface_, nothing);
  wl_region_destroy(nothing);
  return made;
}

// The callback goes first, as its listener holds this object; the subsurface role goes before the
// surface that carries it.
TitleSubsurface::~TitleSubsurface() {
  if (frame_) wl_callback_destroy(frame_);
  DropBuffers();
  if (subsurface_) wl_subsurface_destroy(subsurface_);
  if (surface_) wl_surface_destroy(surface_);
}

// The cairo surface goes before the munmap because it draws straight into that memory. The null
// tests let this clear a buffer that MakeBuffer left half made.
void TitleSubsurface::DropBuffers() {
  for (Buffer& buffer : buffers_) {
    if (buffer.surface) cairo_surface_destroy(buffer.surface);
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    if (buffer.memory) munmap(buffer.memory, buffer.size);
    buffer = Buffer{};
  }
}

// The wl_surface is compared as well, since GDK can give the same GdkWindow a new one after a hide
// and show.
bool TitleSubsurface::Of(GdkWindow* native) const {
  return native == native_ && gdk_wayland_window_get_wl_surface(native) == parent_;
}

bool TitleSubsurface::Place(int x, int y, int width, int height, int scale) {
  if (width <= 0 || height <= 0 || scale <= 0) return false;
  if (x != x_ || y != y_) {
    // Taken with the bar's next commit.
    wl_subsurface_set_position(subsurface_, x, y);
    x_ = x;
    y_ = y;
  }
  if (width == width_ && height == height_ && scale == scale_) return true;
  DropBuffers();
  // Zero until both buffers exist: after a failure the same size does not match above, so the next
  // Place tries again.
  width_ = height_ = scale_ = 0;
  shown_ = false;
  // Buffers are in device pixels: 200 × 20 at scale 2 makes 400 × 40, which the buffer scale shows
  // as 200 × 20 again.
  for (Buffer& buffer : buffers_)
    if (!MakeBuffer(buffer, width * scale, height * scale, scale)) return false;
  wl_surface_set_buffer_scale(surface_, scale);
  width_ = width;
  height_ = height;
  scale_ = scale;
  return true;
}

// A buffer of shared memory `width` × `height` pixels, with a cairo surface drawing into it.
bool TitleSubsurface::MakeBuffer(Buffer& buffer, int width, int height, int scale) {
  // Four bytes a pixel: 400 × 40 gives a stride of 1600 and a size of 64000 bytes.
  const int stride = width * 4;
  buffer.size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = memfd_create("tiverlank-title", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = ftruncate(fd, static_cast<off_t>(buffer.size)) == 0
                     ? mmap(nullptr, buffer.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  buffer.memory = memory;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(buffer.size));
  close(fd);  // the pool holds the memory now
  buffer.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  static const wl_buffer_listener listener{&TitleSubsurface::OnReleased};
  // The listener keeps this Buffer's address, which holds because buffers_ lies inside an object
  // that cannot be copied.
  wl_buffer_add_listener(buffer.buffer, &listener, &buffer);
  buffer.surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_surface_set_device_scale(buffer.surface, scale, scale);
  return true;
}

// Nothing is reserved here: held is set in Commit, so two calls with no commit between them can
// return the same buffer.
TitleSubsurface::Buffer* TitleSubsurface::Free() {
  for (Buffer& buffer : buffers_)
    if (!buffer.held) return &buffer;
  return nullptr;
}

void TitleSubsurface::Commit(Buffer& buffer, Columns changed) {
  cairo_surface_flush(buffer.surface);
  wl_surface_attach(surface_, buffer.buffer, 0, 0);
  // Damage is in surface units, not buffer pixels: columns 30 to 42 are a strip 12 wide at every
  // scale.
  wl_surface_damage(surface_, changed.from, 0, changed.to - changed.from, height_);
  // A callback still pending is replaced, so one at most is outstanding. The new one is asked for
  // before the commit, as it takes effect with it.
  if (frame_) wl_callback_destroy(frame_);
  frame_ = wl_surface_frame(surface_);
  static const wl_callback_listener listener{&TitleSubsurface::OnFrameDone};
  wl_callback_add_listener(frame_, &listener, this);
  wl_surface_commit(surface_);
  buffer.held = true;
  shown_ = true;
}

// In sync mode the compositor holds this commit back until the parent surface commits.
void TitleSubsurface::CommitWithTheBar(Buffer& buffer) {
  wl_subsurface_set_sync(subsurface_);
  Commit(buffer, {0, width_});
  synced_ = true;
}

// Without a CommitWithTheBar before it this does nothing. Called ahead of the bar's commit, it
// could let the held frame show early.
void TitleSubsurface::AfterTheBarsCommit() {
  if (!std::exchange(synced_, false)) return;
  wl_subsurface_set_desync(subsurface_);
}

void TitleSubsurface::OnReleased(void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }

void TitleSubsurface::OnFrameDone(void* data, wl_callback*, uint32_t) {
  auto* self = static_cast<TitleSubsurface*>(data);
  // Cleared before frameDone_ runs, which may commit and store a new callback in frame_.
  wl_callback_destroy(std::exchange(self->frame_, nullptr));
  self->frameDone_();
}

}  // namespace platform::gtk
