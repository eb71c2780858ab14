#pragma once
// On a layer surface, a surface of the caption's own under the title: a subsurface below the
// bar's surface, seen through the hole the bar leaves in its title, in two buffers of shared
// memory made once and drawn in turn (GTK makes and maps a new buffer for every frame of its own).
// Below the bar, it never has the pointer: every compositor gives it to the bar's surface above
// (phoc 0.24 gave a subsurface above the bar the pointer, empty input region and all:
// PhocLayer.test_the_keyboard_stays_the_users clicks the bar through it).
#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gtk/rules/changed_columns.hpp"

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
    bool held = false;         // by the compositor, until it lets it go
    std::vector<Glyph> drawn;  // the caption it holds, where `whole` is false
    bool whole = true;
  };

  // Under the title of `native`'s surface, until Place()d and drawn showing nothing. Null where
  // the compositor offers no subsurfaces or shared memory.
  static std::unique_ptr<TitleSubsurface> Make(GdkWindow* native, std::function<void()> frameDone);
  ~TitleSubsurface();
  TitleSubsurface(const TitleSubsurface&) = delete;
  TitleSubsurface& operator=(const TitleSubsurface&) = delete;

  // Whether it is a subsurface of `native`'s surface as it is now.
  bool Of(GdkWindow* native) const;
  // At (x, y) of the bar's surface, `width` × `height` at `scale`: the buffers made anew where the
  // size or scale changed, and then shown only once drawn. The subsurface itself stays while the
  // bar is shown: phoc 0.24 crashes when a subsurface of a layer surface it shows is destroyed
  // (every PhocLayer test ends its bars).
  // False where no buffers could be made.
  bool Place(int x, int y, int width, int height, int scale);
  // A buffer to draw the next frame in; null while the compositor holds both.
  Buffer* Free();
  // Whether a frame has been shown in it: until then the bar's title hides it.
  bool HasShown() const { return shown_; }
  // Shows `buffer`, of which `changed` was drawn anew; `frameDone` (given to Make) is called when
  // the compositor wants the next frame.
  void Commit(Buffer& buffer, Columns changed);
  // Shows `buffer`, drawn whole, with the bar's next commit, in one step with it: a new size, scale
  // or place then never shows a hole in the title nor an old piece past the bar's end. Called while
  // GTK draws the bar, before GDK commits it; AfterTheBarsCommit once it has.
  void CommitWithTheBar(Buffer& buffer);
  void AfterTheBarsCommit();
  // What stands in both buffers is no longer to be kept.
  void DrawAllAnew() {
    for (Buffer& buffer : buffers_) buffer.whole = true;
  }

 private:
  TitleSubsurface() = default;
  void DropBuffers();
  bool MakeBuffer(Buffer& buffer, int width, int height, int scale);
  static void OnReleased(void* data, wl_buffer*);
  static void OnFrameDone(void* data, wl_callback*, uint32_t);

  wl_shm* shm_ = nullptr;                      // the display's
  wl_subcompositor* subcompositor_ = nullptr;  // the display's
  wl_surface* parent_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  wl_callback* frame_ = nullptr;
  GdkWindow* native_ = nullptr;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, scale_ = 0;  // 0 until placed
  Buffer buffers_[2];
  bool shown_ = false;
  bool synced_ = false;  // the last commit waits for the bar's
  std::function<void()> frameDone_;
};

}  // namespace platform::gtk
