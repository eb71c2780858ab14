#pragma once
// How far the pointer has moved since it pressed a layer surface that the program moves under it.
#include <deque>

#include "platform/gtk/rules/place.hpp"

namespace platform::gtk {

// What the compositor tells of the pointer: its place on the surface and, where it can, its
// relative motion (the relative-pointer protocol), which alone counts where it is told. A place
// on the surface is measured from where the surface was when the compositor told it, which may be
// before or after it took the program's latest move: the program asks for a sync callback
// (wl_display.sync) after each frame it commits, and reads the place as each one is done. The
// compositor does them in the order asked, after taking every commit before the ask; so a place
// that changed since the sync before was told while the surface was where that sync found it.
// Plain values.
class PointerMotion {
 public:
  // Pressed at (x, y) of the surface, which is at `at`; the latest place told since, (nowX, nowY),
  // is on the same surface, unmoved (a program that reads its events late learns of the press and
  // the moves after it at once).
  void Pressed(double x, double y, double nowX, double nowY, Place at);
  // The compositor told the pointer's relative motion.
  void RelativeMotion(double dx, double dy);
  // The program asked for the surface at `place`.
  void Asked(Place place) { asked_ = place; }
  // The program committed a frame, with what it had asked for, and asked for a sync.
  void Committed() { committed_.push_back(asked_); }
  // A sync was done, the pointer's latest place on the surface being (x, y). True where the motion
  // since the press changed.
  bool SyncDone(double x, double y);
  // The pointer let go at (x, y) of the surface, before the sync awaited next: told while the
  // surface was where the latest sync found it. True where the motion since the press changed.
  bool Released(double x, double y) { return Read(x, y); }
  // The pointer's motion since the press.
  double Dx() const { return dx_; }
  double Dy() const { return dy_; }

 private:
  // The pointer at (x, y) of the surface, which is where the latest sync found it.
  bool Read(double x, double y);

  double pressX_ = 0, pressY_ = 0;  // of the layout
  double dx_ = 0, dy_ = 0;
  bool relativeMotionTold_ = false;
  Place asked_;                   // the latest asked for
  Place taken_;                   // where the compositor had the surface at the latest sync
  double lastX_ = 0, lastY_ = 0;  // the pointer's place on the surface at the latest sync
  std::deque<Place> committed_;   // what each sync awaited will find
};

}  // namespace platform::gtk
