/*
 * Draws a caption into the title widget from characters shaped once and kept in ascii_, so that a
 * changing ASCII caption needs no new layouts. Collect turns a caption into pieces and their total
 * width; PixelWidth rounds that width to pixels, and Paint cuts the pieces to the room there is
 * and draws them. Kept pieces stay as they were shaped until Forget drops them. Widths are in
 * Pango units, PANGO_SCALE to a pixel.
 */
#include "platform/gtk/caption_painter.hpp"

#include <algorithm>
#include <vector>

namespace platform::gtk {

PangoLayout* CaptionPainter::Layout(const char* text) const {
  PangoLayout* layout = gtk_widget_create_pango_layout(title_, text);
  // The clock is Latin text: fonts chosen as for English, not by the user's language
  // (a Japanese font's full stop is hard to tell from a comma at this size).
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_language_new(pango_language_from_string("en")));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

// Font and glyph are filled in only where the text became one run of one glyph; without a font,
// Paint draws the layout instead. The font is borrowed from the layout, so it must not be used
// after Forget.
CaptionPainter::Shaped CaptionPainter::Shape(const char* text) const {
  Shaped shaped{Layout(text)};
  pango_layout_get_size(shaped.layout, &shaped.width, nullptr);
  const PangoLayoutLine* line = pango_layout_get_line_readonly(shaped.layout, 0);
  if (line && line->runs && !line->runs->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    if (run->glyphs->num_glyphs == 1) {
      shaped.font = run->item->analysis.font;
      shaped.glyph = run->glyphs->glyphs[0];
    }
  }
  return shaped;
}

void CaptionPainter::Forget(Shaped& shaped) {
  if (shaped.layout) g_object_unref(shaped.layout);
  shaped = {};
}

void CaptionPainter::Forget() {
  Forget(ellipsis_);
  for (Shaped& shaped : ascii_) Forget(shaped);
}

// The pieces point into ascii_ or at the caller's `whole`, so they must be done with before either
// is forgotten. The caller forgets `whole`, which is harmless when an ASCII caption left it unset.
int CaptionPainter::Collect(const std::string& caption, std::vector<const Shaped*>& pieces, Shaped& whole) {
  int used = 0;
  // Captions are ASCII; anything else is shaped whole, for this frame only.
  const bool ascii =
      std::all_of(caption.begin(), caption.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (const char c : caption) {
      Shaped& shaped = ascii_[static_cast<unsigned char>(c)];
      if (!shaped.layout) shaped = Shape(std::string(1, c).c_str());
      pieces.push_back(&shaped);
      used += shaped.width;
    }
  } else {
    whole = Shape(caption.c_str());
    pieces.push_back(&whole);
    used = whole.width;
  }
  return used;
}

int CaptionPainter::PixelWidth(const std::string& caption) {
  std::vector<const Shaped*> pieces;
  Shaped whole;
  const int used = Collect(caption, pieces, whole);
  Forget(whole);
  // Rounded up: at 1024 units a pixel, 2048 gives 2 and 2049 gives 3.
  return (used + PANGO_SCALE - 1) / PANGO_SCALE;
}

void CaptionPainter::Paint(cairo_t* cr, const std::string& caption) {
  const int room = gtk_widget_get_allocated_width(title_) * PANGO_SCALE;
  std::vector<const Shaped*> pieces;
  Shaped whole;
  int used = Collect(caption, pieces, whole);
  if (used > room) {
    if (!ellipsis_.layout) ellipsis_ = Shape("\u2026");
    // The ellipsis is counted first. With room for 50 px, an ellipsis of 12 and characters of 10,
    // three fit (42) and a fourth would make 52. A caption shaped whole is a single piece too wide
    // already, so the ellipsis stands alone.
    used = ellipsis_.width;
    std::size_t fit = 0;
    while (fit < pieces.size() && used + pieces[fit]->width <= room) used += pieces[fit++]->width;
    pieces.resize(fit);
    pieces.push_back(&ellipsis_);
  }
  if (!pieces.empty()) {
    int lineHeight = 0;
    pango_layout_get_pixel_size(pieces.front()->layout, nullptr, &lineHeight);
    const double top = (gtk_widget_get_allocated_height(title_) - lineHeight) / 2.0;
    GtkStyleContext* style = gtk_widget_get_style_context(title_);
    GdkRGBA color{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
    gdk_cairo_set_source_rgba(cr, &color);
    PangoFont* font = pieces.front()->font;
    const bool oneFont =
        std::all_of(pieces.begin(), pieces.end(), [&](const Shaped* piece) { return piece->font && piece->font == font; });
    // A glyph string is drawn in one font, so this path needs every piece to share it.
    if (oneFont) {
      PangoGlyphString* glyphs = pango_glyph_string_new();
      pango_glyph_string_set_size(glyphs, static_cast<gint>(pieces.size()));
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        glyphs->glyphs[i] = pieces[i]->glyph;
        glyphs->log_clusters[i] = static_cast<gint>(i);
      }
      // Glyph strings are placed by their baseline, layouts by their top left corner, so only this
      // path adds the baseline.
      cairo_move_to(cr, 0, top + static_cast<double>(pango_layout_get_baseline(pieces.front()->layout)) / PANGO_SCALE);
      pango_cairo_show_glyph_string(cr, font, glyphs);
      pango_glyph_string_free(glyphs);
    } else {
      // Summed in Pango units, so that rounding does not build up from piece to piece.
      int x = 0;
      for (const Shaped* piece : pieces) {
        cairo_move_to(cr, static_cast<double>(x) / PANGO_SCALE, top);
        pango_cairo_show_layout(cr, piece->layout);
        x += piece->width;
      }
    }
  }
  Forget(whole);
}

}  // namespace platform::gtk
