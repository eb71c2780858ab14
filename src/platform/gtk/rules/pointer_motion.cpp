/*
 * Measures a drag in layout coordinates, from relative motions once one is told, until then from
 * the pointer's place on a surface that itself moves.
 */
#include "platform/gtk/rules/pointer_motion.hpp"

namespace platform::gtk {

void PointerMotion::Pressed(double x, double y, double nowX, double nowY, Place at) {
  pressX_ = at.left + x;
  pressY_ = at.top + y;
  dx_ = nowX - x;
  dy_ = nowY - y;
  relativeMotionTold_ = false;
  asked_ = taken_ = at;
  lastX_ = nowX;
  lastY_ = nowY;
  committed_.clear();
}

void PointerMotion::RelativeMotion(double dx, double dy) {
  relativeMotionTold_ = true;
  dx_ += dx;
  dy_ += dy;
}

bool PointerMotion::SyncDone(double x, double y) {
  // An answer asked before the press finds the surface where it was at the press.
  const Place found = committed_.empty() ? taken_ : committed_.front();
  if (!committed_.empty()) committed_.pop_front();
  const bool changed = Read(x, y);
  // Only after Read, which must still measure from where the previous sync found the surface.
  taken_ = found;
  return changed;
}

bool PointerMotion::Read(double x, double y) {
  const bool changed = !relativeMotionTold_ && (x != lastX_ || y != lastY_);
  if (changed) {
    // Pressed at 10 on a surface at 100, then read at 15 with it at 103: 118 - 110 gives 8.
    dx_ = taken_.left + x - pressX_;
    dy_ = taken_.top + y - pressY_;
  }
  lastX_ = x;
  lastY_ = y;
  return changed;
}

}  // namespace platform::gtk
