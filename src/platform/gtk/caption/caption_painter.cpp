#include "platform/gtk/caption/caption_painter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::gtk {

namespace {
// A glyph's ink may stand a pixel or two past its advance (and past the line's end).
constexpr int kOverhang = 2;
}  // namespace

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

CaptionPainter::Shaped CaptionPainter::Shape(const char* text) const {
  Shaped shaped{Layout(text)};
  pango_layout_get_size(shaped.layout, &shaped.width, nullptr);
  pango_layout_get_pixel_size(shaped.layout, nullptr, &shaped.height);
  shaped.baseline = pango_layout_get_baseline(shaped.layout);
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

void CaptionPainter::Release(Shaped& shaped) {
  if (shaped.layout) g_object_unref(shaped.layout);
  shaped = {};
}

void CaptionPainter::DropShapes() {
  Release(ellipsis_);
  for (Shaped& shaped : ascii_) Release(shaped);
  colourRead_ = false;
  lastLine_.clear();
}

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

void CaptionPainter::Line(const std::string& caption, std::vector<const Shaped*>& pieces, Shaped& whole) {
  const int room = gtk_widget_get_allocated_width(title_) * PANGO_SCALE;
  // A frame asks for the same line more than once.
  if (lastRoom_ == room && lastCaption_ == caption && !lastLine_.empty()) {
    pieces = lastLine_;
    return;
  }
  pieces.clear();
  int used = Collect(caption, pieces, whole);
  if (used > room) {
    if (!ellipsis_.layout) ellipsis_ = Shape("\u2026");
    used = ellipsis_.width;
    std::size_t fit = 0;
    while (fit < pieces.size() && used + pieces[fit]->width <= room) used += pieces[fit++]->width;
    pieces.resize(fit);
    pieces.push_back(&ellipsis_);
  }
  if (whole.layout) return;  // shaped for this caption alone, and gone after it
  lastRoom_ = room;
  lastCaption_ = caption;
  lastLine_ = pieces;
}

int CaptionPainter::PixelWidth(const std::string& caption) {
  std::vector<const Shaped*> pieces;
  Shaped whole;
  const int used = Collect(caption, pieces, whole);
  Release(whole);
  return (used + PANGO_SCALE - 1) / PANGO_SCALE;
}

void CaptionPainter::Glyphs(const std::string& caption, std::vector<Glyph>& glyphs) {
  Shaped whole;
  Line(caption, pieces_, whole);
  glyphs.clear();
  for (const Shaped* piece : pieces_) glyphs.push_back({piece == &whole ? nullptr : piece, piece->width});
  Release(whole);
}

Columns CaptionPainter::Changed(const std::vector<Glyph>& before, const std::vector<Glyph>& after) const {
  return ChangedColumns(before, after, PANGO_SCALE, kOverhang, gtk_widget_get_allocated_width(title_));
}

Reach CaptionPainter::Reaching(const std::vector<Glyph>& line, Columns columns) {
  return GlyphsIn(line, columns, PANGO_SCALE, kOverhang);
}

const GdkRGBA& CaptionPainter::Colour() {
  GtkStyleContext* style = gtk_widget_get_style_context(title_);
  const GtkStateFlags state = gtk_style_context_get_state(style);
  if (!colourRead_ || state != colourState_) {
    gtk_style_context_get_color(style, state, &colour_);
    colourState_ = state;
    colourRead_ = true;
  }
  return colour_;
}

void CaptionPainter::Paint(cairo_t* cr, const std::string& caption, Columns columns) {
  std::vector<const Shaped*>& pieces = pieces_;
  Shaped whole;
  Line(caption, pieces, whole);
  // Only the pieces whose ink may reach into the columns: the rest stand as they are.
  std::vector<Glyph>& line = line_;
  line.clear();
  for (const Shaped* piece : pieces) line.push_back({piece, piece->width});
  const Reach reach = Reaching(line, columns);
  const Shaped* lead = pieces.empty() ? nullptr : pieces.front();
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(reach.last), pieces.end());
  pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(reach.first));
  int x = static_cast<int>(reach.x);
  if (!pieces.empty()) {
    // Placed by the line's first piece, wherever the pieces drawn begin.
    const Shaped& first = *lead;
    // On a whole pixel: a line set half a pixel off is drawn differently whole and in part (cairo
    // places glyphs to a fraction of a pixel), and a column redrawn would not match its neighbours.
    const double top = std::floor((gtk_widget_get_allocated_height(title_) - first.height) / 2.0);
    gdk_cairo_set_source_rgba(cr, &Colour());
    PangoFont* font = pieces.front()->font;
    const bool oneFont = std::all_of(pieces.begin(), pieces.end(),
                                     [&](const Shaped* piece) { return piece->font && piece->font == font; });
    if (oneFont) {
      PangoGlyphString* glyphs = pango_glyph_string_new();
      pango_glyph_string_set_size(glyphs, static_cast<gint>(pieces.size()));
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        glyphs->glyphs[i] = pieces[i]->glyph;
        glyphs->log_clusters[i] = static_cast<gint>(i);
      }
      cairo_move_to(cr, static_cast<double>(x) / PANGO_SCALE, top + static_cast<double>(first.baseline) / PANGO_SCALE);
      pango_cairo_show_glyph_string(cr, font, glyphs);
      pango_glyph_string_free(glyphs);
    } else {
      for (const Shaped* piece : pieces) {
        cairo_move_to(cr, static_cast<double>(x) / PANGO_SCALE, top);
        pango_cairo_show_layout(cr, piece->layout);
        x += piece->width;
      }
    }
  }
  Release(whole);
}

}  // namespace platform::gtk
