#pragma once
// Where a layer surface is shown, and what a press on it takes hold of: plain rules.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gtk/rules/place.hpp"

namespace platform::gtk {

// Where a drag of a layer surface was taken hold of.
enum class Grip { Middle, LeftEdge, RightEdge };

// What a press at x (from the bar's left; the bar `width` wide) takes hold of: an edge within a
// thin frame's width of either end, else the middle; nothing where it is on a button, whose press
// it is wherever it is drawn (the close box reaches into the right edge's strip).
std::optional<Grip> GripAt(double x, int width, bool onAButton);

// Where a layer surface shows a place: on which output (an index into the outputs), at which
// margins from its corner and how wide. A place whose corner is on no output is shown on the
// first, as near as that output allows and wholly on it; a width wider than its output is shown
// as wide as the output (a surface wider than the window system can draw would end the program);
// `exact` says whether what is shown is the place.
struct LayerPlacement {
  int output = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  bool exact = true;
  friend bool operator==(const LayerPlacement&, const LayerPlacement&) = default;
};
// Where no output is known yet, the widest a surface is shown: an 8K display's width, which at
// scale 4 still fits the largest picture cairo draws (32767 pixels).
constexpr int kWidestWithoutOutputs = 7680;
LayerPlacement OnOutputs(Place place, int height, const std::vector<Area>& outputs);

// The output that holds the point, if any.
std::optional<std::size_t> OutputAt(const std::vector<Area>& outputs, double x, double y);
// Between lo and hi, and lo where hi is below it; in 64 bits, as a stored place may be anything.
int Within(std::int64_t value, std::int64_t lo, std::int64_t hi);

}  // namespace platform::gtk
