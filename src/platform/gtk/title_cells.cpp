/*
 * Narrows a caption's redraw to the columns that differ and the pieces reaching into them, and
 * decides when it is drawn. Positions are summed in Pango units and rounded outwards to pixels.
 * The two schedulers draw nothing: the caller carries out their answers and reports wakes, shown
 * frames and callbacks back.
 */
#include "platform/gtk/title_cells.hpp"

#include <algorithm>

namespace platform::gtk {

Columns ChangedColumns(const std::vector<Piece>& before, const std::vector<Piece>& after, int unitsPerPixel,
                       int overhang, int room) {
  std::size_t same = 0;
  long long from = 0;
  // A null piece ends the common start even against another null: it may differ from any other.
  while (same < before.size() && same < after.size() && before[same].shows &&
         before[same].shows == after[same].shows &&
         before[same].advance == after[same].advance)
    from += before[same++].advance;
  if (same == before.size() && same == after.size()) return {};
  long long endBefore = from, endAfter = from;
  for (std::size_t i = same; i < before.size(); ++i) endBefore += before[i].advance;
  for (std::size_t i = same; i < after.size(); ++i) endAfter += after[i].advance;
  const long long to = std::max(endBefore, endAfter);
  // At 1024 units a pixel, 2500 to 5000 gives columns 2 to 5 before the overhang.
  const long long left = from / unitsPerPixel - overhang;
  const long long right = (to + unitsPerPixel - 1) / unitsPerPixel + overhang;
  const Columns columns{static_cast<int>(std::clamp<long long>(left, 0, room)),
                        static_cast<int>(std::clamp<long long>(right, 0, room))};
  return columns.Empty() ? Columns{} : columns;
}

Reach PiecesIn(const std::vector<Piece>& line, Columns columns, int unitsPerPixel, int overhang) {
  Reach reach;
  while (reach.first < line.size() &&
         (reach.x + line[reach.first].advance + unitsPerPixel - 1) / unitsPerPixel + overhang <= columns.from)
    reach.x += line[reach.first++].advance;
  reach.last = reach.first;
  for (long long end = reach.x; reach.last < line.size() && end / unitsPerPixel - overhang < columns.to; ++reach.last)
    end += line[reach.last].advance;
  return reach;
}

FramePacer::Orders FramePacer::Changed(std::int64_t now) {
  if (now - drawnAt_ >= interval_) {
    const bool waited = phase_ == Phase::Waiting;
    phase_ = Phase::Idle;
    drawnAt_ = now;
    return {.drawNow = true, .forgetWake = waited};
  }
  if (phase_ == Phase::Waiting) return {};
  phase_ = Phase::Waiting;
  // With an interval of 16666 and a frame drawn at 0, a caption at 10000 asks for a wake at 33332;
  // one at 20000 is drawn at once and cancels it.
  return {.wakeAt = drawnAt_ + 2 * interval_};
}

FramePacer::Orders FramePacer::Woken(std::int64_t now) {
  if (phase_ != Phase::Waiting) return {};
  phase_ = Phase::Idle;
  drawnAt_ = now;
  return {.drawNow = true};
}

bool FrameCallbacks::Changed() {
  // The phase stays Idle until Shown is called, so a draw that showed nothing does not hold up the
  // next caption.
  if (phase_ == Phase::Idle) return true;
  phase_ = Phase::AwaitedWithCaption;
  return false;
}

bool FrameCallbacks::Done() {
  const bool waited = phase_ == Phase::AwaitedWithCaption;
  phase_ = Phase::Idle;
  return waited;
}

}  // namespace platform::gtk
