#pragma once
// Draws the caption into the title area of the bar: from its left end, in the title's font and
// colours, cut with an ellipsis at its end when the bar is narrower than the caption, as Windows
// cuts a title (the days and hours, its most significant part, stay in view).
//
// The caption changes a hundred times a second in a few characters of a small set: each character
// is shaped once, and every caption is drawn from them, in one call where all are glyphs of one
// font, since shaping is the dearest part of drawing text. The colour is read from the style once
// for each state the title is in, not for every frame.
#include <gtk/gtk.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/gtk/rules/changed_columns.hpp"

namespace platform::gtk {

class CaptionPainter {
 public:
  explicit CaptionPainter(GtkWidget* title) : title_(title) {}
  ~CaptionPainter() { DropShapes(); }
  CaptionPainter(const CaptionPainter&) = delete;
  CaptionPainter& operator=(const CaptionPainter&) = delete;

  // Draws in the title's coordinates the pieces that reach into `columns` (all, by default).
  void Paint(cairo_t* cr, const std::string& caption, Columns columns = {0, INT_MAX});
  // The room `caption` takes as Paint draws it, in whole pixels.
  int PixelWidth(const std::string& caption);
  // The caption's pieces as drawn at the title's width now, for ChangedColumns.
  // Into `glyphs`, whose room a caller keeps from frame to frame.
  void Glyphs(const std::string& caption, std::vector<Glyph>& glyphs);
  // The columns of the title that differ between two lines of Pieces.
  Columns Changed(const std::vector<Glyph>& before, const std::vector<Glyph>& after) const;
  // The pieces of a line of Pieces that Paint draws for `columns`.
  static Reach Reaching(const std::vector<Glyph>& line, Columns columns);
  // A new theme or font: everything is shaped and read anew.
  void DropShapes();
  // Text in the title's font (the style sheet's), as the clock's Latin text is shaped.
  PangoLayout* Layout(const char* text) const;

 private:
  struct Shaped {
    PangoLayout* layout = nullptr;  // ours
    int width = 0;                  // its advance, in Pango units
    int height = 0;                 // its line's, in pixels
    int baseline = 0;               // in Pango units
    // Where it is one glyph of one font (the clock's characters are), the glyph.
    PangoFont* font = nullptr;  // the layout's
    PangoGlyphInfo glyph{};
  };
  Shaped Shape(const char* text) const;
  // The caption's pieces as drawn at the title's width (an ellipsis last where cut); `whole`
  // holds the piece shaped for this caption alone, if any.
  void Line(const std::string& caption, std::vector<const Shaped*>& pieces, Shaped& whole);
  // Its pieces and their advance (Pango units), uncut.
  int Collect(const std::string& caption, std::vector<const Shaped*>& pieces, Shaped& whole);
  const GdkRGBA& Colour();
  static void Release(Shaped& shaped);

  GtkWidget* title_;
  std::array<Shaped, 128> ascii_{};  // by character code
  Shaped ellipsis_;
  int lastRoom_ = -1;  // the line last laid out, for the title's width then
  std::string lastCaption_;
  std::vector<const Shaped*> lastLine_;
  // A line's pieces and glyphs as a call works them out, kept so that a frame allocates none.
  std::vector<const Shaped*> pieces_;
  std::vector<Glyph> line_;
  bool colourRead_ = false;
  GtkStateFlags colourState_{};
  GdkRGBA colour_{};
};

}  // namespace platform::gtk
