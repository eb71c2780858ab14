#pragma once
// The caption's frames: the caption is computed in the display's frame that shows it, and each
// frame touches only the columns of the title that changed.
//
// The frames are the display's: on X11, which tells a client drawing outside GTK no frame of its
// own, a wake at each of the monitor's refreshes; on a layer surface the compositor's callbacks for
// the caption's own surface; for a Wayland toplevel GDK's frame clock. Each takes the clock's tick
// (given as `frame`), whose caption is drawn at once. Off the screen, nothing is drawn and no
// frame comes.
//
// They are drawn on a surface of their own, from a picture of the title without its caption (as
// i3bar copies from a pixmap): on X11 straight onto the bar's window, the picture and spans of the
// title kept on the X server; on a layer surface into a subsurface under the title, seen through a
// hole the bar leaves there, with two reused buffers (as swaybar draws). GTK's frame (its style
// machinery, double buffer and the header bar's background) is left to the times the window needs
// all of it (shown, uncovered, widened, a new state or theme); the picture is copied from it, or
// drawn anew after it, and on a layer surface the caption's surface at its new size is shown with
// that frame, in one step. Elsewhere (a Wayland toplevel) GTK draws the changed columns alone.
//
// Owns the title's drawing: it draws the caption whenever GTK draws the title.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gtk/caption/caption_painter.hpp"
#include "platform/gtk/caption/title_subsurface.hpp"
#include "platform/gtk/rules/changed_columns.hpp"
#include "platform/gtk/rules/frame_pacing.hpp"

namespace platform::gtk {

class TitleFrames {
 public:
  // `title` is the bar's drawing area; both it and `painter` outlive this. `frame` takes the
  // clock's tick in a frame; it may destroy this.
  TitleFrames(GtkWidget* title, CaptionPainter& painter, std::string caption, std::function<void()> frame);
  ~TitleFrames();
  TitleFrames(const TitleFrames&) = delete;
  TitleFrames& operator=(const TitleFrames&) = delete;

  // A new caption: drawn in the frame at hand, or as soon as the display allows.
  void ShowCaption(std::string caption);

 private:
  enum class Surface { Toolkit, X11Window, Subsurface };
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnStyleUpdated(GtkWidget*, gpointer self);
  static void OnMap(GtkWidget*, gpointer self);
  static void OnGone(GtkWidget*, gpointer self);
  static void OnUpdate(GdkFrameClock*, gpointer self);
  static void OnAfterPaint(GdkFrameClock*, gpointer self);
  void OnCallback();
  // Takes the tick; false where that destroyed this.
  bool TakeTick();
  void Carry(FramePacing::Orders orders);
  void Follow(GdkFrameClock* clock);
  void Unfollow();
  // X11: a wake at each refresh of the monitor, while the title is mapped.
  void StartRefreshes();
  void StopRefreshes();
  void DrawFrame();
  // The picture and the caption's pieces (`line`) in `columns` onto `target`, the title at (x, y).
  void Paint(cairo_surface_t* target, int x, int y, Columns columns, const std::vector<Glyph>& line);
  cairo_surface_t* Span(Columns columns, const std::vector<Glyph>& line);
  cairo_t* ContextFor(cairo_surface_t* target);
  // The picture, and over it the caption's glyphs, in `columns` of the title at `cr`'s origin.
  void DrawColumns(cairo_t* cr, Columns columns);
  // The window the title is in, and the title's place there; false where there is none.
  bool Locate(bool* placeChanged);
  bool TakePicture();
  void KeepWindowSurface(const GdkWindow* before);
  // What GTK has drawn under the title so far (`drawn` being its drawing of the title), as the
  // picture: a copy, not the bar drawn again for it.
  void CopyPicture(cairo_t* drawn, int width, int height);
  // On a layer surface, in GTK's whole drawing of the title: the caption's surface at the title's
  // size and place, drawn whole and shown with the bar's commit. False where it cannot be.
  bool PlaceWithTheBar();
  void DropPicture();
  void Drop();
  void ToToolkit();

  GtkWidget* title_;
  CaptionPainter& painter_;
  std::string caption_;
  std::function<void()> frame_;
  Surface surface_;
  FramePacing pacing_;  // the subsurface's
  gulong handlers_[5]{};
  GdkFrameClock* clock_ = nullptr;  // followed while the title is mapped
  gulong update_ = 0, afterPaint_ = 0;
  bool updating_ = false;         // the clock gives a frame at every refresh
  GSource* refreshes_ = nullptr;  // X11
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GdkWindow* native_ = nullptr;         // the window the title is in
  int x_ = 0, y_ = 0;                   // the title's place in it
  cairo_surface_t* picture_ = nullptr;  // the title without its caption
  bool drawnByGtk_ = false;             // GTK drew the title in the frame at hand
  bool placingFailed_ = false;          // no surface of its own could be shown: GTK draws instead
  cairo_surface_t* window_ = nullptr;   // X11: the window, drawn on directly
  int windowScale_ = 1;                 // the scale `window_` was made for
  // The caption as the frame shown holds it, where `whole_` is false.
  std::vector<Glyph> drawn_;
  std::vector<Glyph> next_;  // the frame's own, drawn_ once shown
  bool whole_ = true;
  std::unique_ptr<TitleSubsurface> subsurface_;  // Wayland
  struct SurfaceGone {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceGone>;
  // What a span shows: its columns, where its first piece starts, and its pieces.
  static constexpr std::size_t kMostPieces = 3;
  struct SpanKey {
    int from = 0, to = 0;
    long long x = 0;
    std::array<const void*, kMostPieces> shows{};
    friend bool operator==(const SpanKey&, const SpanKey&) = default;
  };
  struct SpanKeyHash {
    std::size_t operator()(const SpanKey& key) const;
  };
  std::unordered_map<SpanKey, SurfaceHandle, SpanKeyHash> spans_;  // drawn columns, by what they show
  struct ContextGone {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  };
  using ContextHandle = std::unique_ptr<cairo_t, ContextGone>;
  std::vector<ContextHandle> contexts_;
  bool takingPicture_ = false;
};

}  // namespace platform::gtk
