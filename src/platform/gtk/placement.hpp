#pragma once
// Which of the places an X11 or Wayland window system reports are the user's own doing, and so
// belong in the settings file. A plain rule of plain values, fed by the form.
//
// The window system answers the program's placing of the window late, or never: before the
// window is on screen it reports the program's own request and its realisation (often 0,0); a
// window manager may then place the window elsewhere by itself; a compositor may never show it
// where asked, and Wayland tells no places at all. None of that is the user's. After the window
// system has answered, every change is: a drag, a keyboard move, a snap, a widening by an edge,
// however soon after the start or the Ctrl+H re-show.
#include <cstdint>

namespace platform::gtk {

// Left and top edge and outer width, in the window system's pixels.
struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

class Placement {
 public:
  using Microseconds = std::int64_t;
  // How long the window system is given to answer with the place asked for. A window manager
  // that places the window itself does so within a few frames; 0.7 s leaves room for a busy
  // machine and is still shorter than a person takes to grab a window just shown.
  static constexpr Microseconds kAnswerTime = 700000;

  explicit Placement(Place asked) : stored_(asked) {}

  // The program places the window there (at start, a new setting, the re-show after Ctrl+H).
  void Ask(Place place, Microseconds now);
  // The window is on screen, at the place the window system says; or off it again.
  void Mapped(Place reported, Microseconds now);
  void Unmapped() { onScreen_ = false; }
  // The window system reports the window's place. A size it imposed (maximised, full screen,
  // minimised, tiled) is nobody's choice and passes by.
  void Reported(Place reported, bool imposed, Microseconds now);

  // What the settings hold: the place asked for, or the user's since.
  Place Stored() const { return stored_; }

 private:
  void AwaitAnswer(Microseconds now);
  bool AtAskedPlace(const Place& reported) const {
    return reported.left == stored_.left && reported.top == stored_.top;
  }

  Place stored_;
  Place last_;  // where it last was on screen, as reported
  bool onScreen_ = false;
  bool awaitingAnswer_ = false;
  Microseconds answerDeadline_ = 0;
};

}  // namespace platform::gtk
