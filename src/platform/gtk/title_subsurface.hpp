#pragma once
// On Wayland, a surface of the caption's own over the title: a subsurface of the bar's surface,
// in two buffers of shared memory made once and drawn in turn (GTK makes and maps a new buffer for
// every frame of its own). It takes no input: the pointer and keyboard stay the bar's.
#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gtk/title_cells.hpp"

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace platform::gtk {

class TitleSubsurface {
 public:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    cairo_surface_t* surface = nullptr;  // over the shared memory; in the title's coordinates
    void* memory = nullptr;
    std::size_t size = 0;
    bool held = false;                   // by the compositor, until it lets it go
    std::vector<Piece> drawn;            // the caption it holds, where `whole` is false
    bool whole = true;
  };

  // Over the title, at (x, y) of `native`'s surface, `width` × `height` at `scale`. Null where the
  // compositor offers no subsurfaces or shared memory.
  static std::unique_ptr<TitleSubsurface> Make(GdkWindow* native, int x, int y, int width, int height, int scale,
                                               std::function<void()> frameDone);
  ~TitleSubsurface();
  TitleSubsurface(const TitleSubsurface&) = delete;
  TitleSubsurface& operator=(const TitleSubsurface&) = delete;

  // Whether it still stands where such a subsurface is wanted.
  bool Fits(GdkWindow* native, int x, int y, int width, int height, int scale) const;
  // A buffer to draw the next frame in; null while the compositor holds both.
  Buffer* Free();
  // Shows `buffer`, of which `changed` was drawn anew; `frameDone` (given to Make) is called when
  // the compositor wants the next frame.
  void Commit(Buffer& buffer, Columns changed);
  // What stands in both buffers is no longer to be kept.
  void DrawAllAnew() {
    for (Buffer& buffer : buffers_) buffer.whole = true;
  }

 private:
  TitleSubsurface() = default;
  static void OnReleased(void* data, wl_buffer*);
  static void OnFrameDone(void* data, wl_callback*, uint32_t);

  wl_shm* shm_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_surface* parent_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  wl_callback* frame_ = nullptr;
  GdkWindow* native_ = nullptr;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, scale_ = 1;
  Buffer buffers_[2];
  std::function<void()> frameDone_;
};

}  // namespace platform::gtk
