/*
 * Turns a place in layout coordinates into an output's index and margins from its corner, and
 * sorts a press into a grip. OnOutputs asks OutputAt which output holds the corner, and brings a
 * place on none of them onto the first through Within. No state is kept between calls.
 */
#include "platform/gtk/rules/layer_placement.hpp"

#include <algorithm>

namespace platform::gtk {

std::optional<Grip> GripAt(double x, int width, bool onAButton) {
  // About a thin frame's width.
  constexpr double kEdge = 5.0;
  if (onAButton) return std::nullopt;
  if (x < kEdge) return Grip::LeftEdge;
  if (x >= width - kEdge) return Grip::RightEdge;
  return Grip::Middle;
}

namespace {
bool Holds(const Area& o, double x, double y) {
  // Right and bottom edges are excluded, so a point where two outputs meet belongs to one; summing
  // as double avoids int overflow.
  return x >= o.left && x < static_cast<double>(o.left) + o.width && y >= o.top &&
         y < static_cast<double>(o.top) + o.height;
}
}  // namespace

std::optional<std::size_t> OutputAt(const std::vector<Area>& outputs, double x, double y) {
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (Holds(outputs[i], x, y)) return i;
  return std::nullopt;
}

int Within(std::int64_t value, std::int64_t lo, std::int64_t hi) {
  // std::clamp is undefined where hi is below lo, hence the max.
  return static_cast<int>(std::clamp(value, lo, std::max(lo, hi)));
}

LayerPlacement OnOutputs(Place place, int height, const std::vector<Area>& outputs) {
  const int width = std::max(1, place.width);
  if (outputs.empty()) {
    const int shown = std::min(width, kWidestWithoutOutputs);
    return {0, place.left, place.top, shown, shown == place.width};
  }
  if (const auto i = OutputAt(outputs, place.left, place.top)) {
    const Area& o = outputs[*i];
    const int shown = std::min(width, o.width);
    return {static_cast<int>(*i), place.left - o.left, place.top - o.top, shown, shown == place.width};
  }
  const Area& first = outputs.front();
  const int shown = std::min(width, first.width);
  // On a first output 1920 wide at 0, a 300 wide bar stored at 5000 gets 1620.
  const int left = Within(std::int64_t{place.left} - first.left, 0, std::int64_t{first.width} - shown);
  const int top = Within(std::int64_t{place.top} - first.top, 0, std::int64_t{first.height} - height);
  return {0, left, top, shown, false};
}

}  // namespace platform::gtk
