/*
 * Both functions walk the advances in Pango units and turn only the running sum into pixels, so
 * rounding errors do not add up from glyph to glyph.
 */
#include "platform/gtk/rules/changed_columns.hpp"

#include <algorithm>

namespace platform::gtk {

Columns ChangedColumns(const std::vector<Glyph>& before, const std::vector<Glyph>& after, int unitsPerPixel,
                       int overhang, int room) {
  std::size_t same = 0;
  long long from = 0;
  // A null `shows` ends the common run even against another null, so such a piece counts as
  // changed.
  while (same < before.size() && same < after.size() && before[same].shows && before[same].shows == after[same].shows &&
         before[same].advance == after[same].advance)
    from += before[same++].advance;
  if (same == before.size() && same == after.size()) return {};
  long long endBefore = from, endAfter = from;
  for (std::size_t i = same; i < before.size(); ++i) endBefore += before[i].advance;
  for (std::size_t i = same; i < after.size(); ++i) endAfter += after[i].advance;
  const long long to = std::max(endBefore, endAfter);
  // Left rounds down and right up, so partly covered pixels count: at 1024 units a pixel, 1500 to
  // 2100 gives columns 1 to 3 before the overhang.
  const long long left = from / unitsPerPixel - overhang;
  const long long right = (to + unitsPerPixel - 1) / unitsPerPixel + overhang;
  const Columns columns{static_cast<int>(std::clamp<long long>(left, 0, room)),
                        static_cast<int>(std::clamp<long long>(right, 0, room))};
  return columns.Empty() ? Columns{} : columns;
}

Reach GlyphsIn(const std::vector<Glyph>& line, Columns columns, int unitsPerPixel, int overhang) {
  Reach reach;
  while (reach.first < line.size() &&
         (reach.x + line[reach.first].advance + unitsPerPixel - 1) / unitsPerPixel + overhang <= columns.from)
    reach.x += line[reach.first++].advance;
  reach.last = reach.first;
  // `end` is the left edge of the piece under test; its own advance is added only once it is taken
  // in.
  for (long long end = reach.x; reach.last < line.size() && end / unitsPerPixel - overhang < columns.to; ++reach.last)
    end += line[reach.last].advance;
  return reach;
}

}  // namespace platform::gtk
