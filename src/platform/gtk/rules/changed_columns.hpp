#pragma once
// What a new caption changes on the screen: the columns a frame touches.
//
// The caption changes a hundred times a second, mostly in its last digit or two, and is drawn from
// the left end of the title: a frame need only touch the pixels from the first piece that differs
// to the end of the longer of the two lines, and not the whole title with the header bar's style
// behind it.
//
// Plain values in, orders out: the drawing is done by the GTK side.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gtk {

// A run of pixel columns of the title, [from, to).
struct Columns {
  int from = 0;
  int to = 0;
  bool Empty() const { return to <= from; }
  friend bool operator==(const Columns&, const Columns&) = default;
};

// One piece of a caption as drawn: what it shows (equal for equal glyphs; null for a piece that
// may differ from any other) and its advance, in Pango units.
struct Glyph {
  const void* shows = nullptr;
  int advance = 0;
};

// The columns that differ between two drawn lines, both starting at column 0: from the first piece
// that differs to the end of the longer line, widened by `overhang` pixels each side for ink that
// reaches past a glyph's advance, and held within [0, room). Empty where nothing differs.
Columns ChangedColumns(const std::vector<Glyph>& before, const std::vector<Glyph>& after, int unitsPerPixel,
                       int overhang, int room);

// The pieces of a line whose ink may reach into `columns`: [first, last), the first starting `x`
// Pango units from the line's start.
struct Reach {
  std::size_t first = 0;
  std::size_t last = 0;
  long long x = 0;
  friend bool operator==(const Reach&, const Reach&) = default;
};
Reach GlyphsIn(const std::vector<Glyph>& line, Columns columns, int unitsPerPixel, int overhang);

}  // namespace platform::gtk
