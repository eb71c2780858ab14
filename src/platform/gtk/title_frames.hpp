#pragma once
// The caption's frames: each touches only the columns of the title that changed, no faster than
// the display shows them.
//
// They are drawn on a surface of their own, from a picture of the title without its caption (as
// i3bar copies from a pixmap): on X11 straight onto the bar's window, the picture and spans of the
// title kept on the X server, paced to the display's refresh; on a layer surface into a subsurface
// under the title, seen through a hole the bar leaves there, with two reused buffers drawn after
// the compositor's callback for the frame before (as swaybar draws). GTK's frame (its style
// machinery, double buffer and the header bar's background) is left to the times the window needs
// all of it (shown, uncovered, widened, a new state or theme); the picture is copied from it, or
// drawn anew after it. Elsewhere (a Wayland toplevel) GTK draws the changed columns alone.
//
// Owns the title's drawing: it draws the caption whenever GTK draws the title.
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gtk/caption_painter.hpp"
#include "platform/gtk/title_cells.hpp"
#include "platform/gtk/title_subsurface.hpp"

namespace platform::gtk {

class TitleFrames {
 public:
  // `title` is the bar's drawing area; both it and `painter` outlive this.
  TitleFrames(GtkWidget* title, CaptionPainter& painter, std::string caption);
  ~TitleFrames();
  TitleFrames(const TitleFrames&) = delete;
  TitleFrames& operator=(const TitleFrames&) = delete;

  void Show(std::string caption);

 private:
  enum class Surface { Toolkit, X11Window, Subsurface };
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnStyleUpdated(GtkWidget*, gpointer self);
  static void OnGone(GtkWidget*, gpointer self);
  static void OnAfterPaint(TitleFrames* self, GdkFrameClock*);
  void ForgetPicture();
  void StopWaitingForPaint();
  void Carry(FramePacer::Orders orders);
  void DrawFrame();
  // The picture and the caption's pieces (`line`) in `columns` onto `target`, the title at (x, y).
  void Paint(cairo_surface_t* target, int x, int y, Columns columns, const std::vector<Piece>& line);
  cairo_surface_t* Span(Columns columns, const std::vector<Piece>& line);
  // The picture, and over it the caption's glyphs, in `columns` of the title at `cr`'s origin.
  void DrawColumns(cairo_t* cr, Columns columns);
  bool TakePicture();
  // What GTK has drawn under the title so far (`drawn` being its drawing of the title), as the
  // picture: a copy, where drawing the bar again for it cost as much as GTK's frame.
  void CopyPicture(cairo_t* drawn, int width, int height);
  void Drop();
  void ToToolkit();

  GtkWidget* title_;
  CaptionPainter& painter_;
  std::string caption_;
  Surface surface_;
  FramePacer pacer_;       // X11
  FrameCallbacks frames_;  // Wayland
  GSource* wake_ = nullptr;  // the pacer's timer
  gulong handlers_[4]{};
  GdkWindow* native_ = nullptr;         // the window the title is in
  int x_ = 0, y_ = 0;                   // the title's place in it
  cairo_surface_t* picture_ = nullptr;  // the title without its caption
  cairo_surface_t* window_ = nullptr;  // X11: the window, drawn on directly
  int windowScale_ = 1;                // the scale `window_` was made for
  // The caption as the frame shown holds it, where `whole_` is false.
  std::vector<Piece> drawn_;
  bool whole_ = true;
  std::unique_ptr<TitleSubsurface> subsurface_;  // Wayland
  struct SurfaceGone {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceGone>;
  std::unordered_map<std::string, SurfaceHandle> spans_;  // drawn columns, by what they show
  bool takingPicture_ = false;
  GdkFrameClock* clock_ = nullptr;  // whose frame's end the picture waits for
  gulong afterPaint_ = 0;
};

}  // namespace platform::gtk
