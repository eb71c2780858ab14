#pragma once
// The caption's frames: each touches only the columns of the title that changed, no faster than
// the display shows them.
//
// On X11 they are drawn straight onto the bar's window, from a picture of the title without its
// caption kept on the X server (as i3bar copies from a pixmap): GTK's frame (its style machinery,
// double buffer and the header bar's background) is left to the times the window needs all of it
// (shown, uncovered, widened, a new state or theme), after each of which the picture is taken anew.
// Elsewhere GTK draws them, asked to redraw the changed columns alone.
//
// Owns the title's drawing: it draws the caption whenever GTK draws the title.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/caption_painter.hpp"
#include "platform/gtk/title_cells.hpp"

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
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnStyleUpdated(GtkWidget*, gpointer self);
  static void OnUnrealize(GtkWidget*, gpointer self);
  static gboolean OnWake(gpointer self);
  void Carry(FramePacer::Orders orders);
  void DrawFrame();
  bool TakePicture();
  void Drop();

  GtkWidget* title_;
  CaptionPainter& painter_;
  std::string caption_;
  bool direct_;             // drawn straight onto an X window
  FramePacer pacer_;
  guint wake_ = 0;          // the pacer's timer
  gulong handlers_[3]{};
  // Straight onto the window (X11 only):
  GdkWindow* native_ = nullptr;       // the X window the title is drawn in
  double x_ = 0, y_ = 0;              // the title's place in it
  cairo_surface_t* window_ = nullptr;   // that window, drawn on directly
  cairo_surface_t* picture_ = nullptr;  // the title without its caption, on the X server
  std::vector<Piece> drawn_;            // the caption as it stands there, where `whole_` is false
  bool whole_ = true;                   // the next frame draws all of the title
  bool takingPicture_ = false;
};

}  // namespace platform::gtk
