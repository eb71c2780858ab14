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
  // A window shown where asked may still be placed by the window system a frame or two later
  // (sway centres a floating X window once it is mapped). No person moves a window that soon
  // after it appears; a window manager's keyboard move or snap comes later than that.
  static constexpr Microseconds kPlacingTime = 150000;

  explicit Placement(Place asked) : stored_(asked) {}

  // The program places the window there (at start, a new setting, the re-show after Ctrl+H).
  void Ask(Place place, Microseconds now);
  // The window is on screen, at the place the window system says; or off it again.
  void Mapped(Place reported, Microseconds now);
  void Unmapped() { onScreen_ = false; }
  // The bar's own height, once known: the user widens the bar but cannot make it taller.
  void SetBarHeight(int height) { barHeight_ = height; }
  // Whether a window this tall has been made so by the window system, not by the user.
  bool ImposedHeight(int height) const { return barHeight_ > 0 && height > kImposedHeightFactor * barHeight_; }

  // What a report tells the form to do.
  enum class Verdict {
    Noted,    // nothing to do: the user's change is stored, or the report is not the user's
    PutBack,  // the window system imposed a size: ask for the stored place again
  };
  // The window system reports the window's place and height. A size it imposed is nobody's
  // choice: the window manager says so in the window's state (maximised, full screen, minimised,
  // tiled), or the window is much taller than its bar, which some make it without saying so (a
  // full-screen or maximised bar on xfwm4, fluxbox or Weston). A compositor's minimum height (i3
  // holds floating windows to 50 px) is not that much taller.
  Verdict Reported(Place reported, int height, bool imposedState, Microseconds now);

  // One answer time after a put-back: a window manager may have restored a width of its own after
  // the bar's was asked for (fluxbox, maximised one way and then the other), and then it is put
  // back once more.
  Verdict AnswerTimeOver();

  // What the settings hold: the place asked for, or the user's since.
  Place Stored() const { return stored_; }

 private:
  void AwaitAnswer(Microseconds now);
  bool AtAskedPlace(const Place& reported) const {
    return reported.left == stored_.left && reported.top == stored_.top;
  }

  // How much taller than its bar a window is before its size is taken as imposed.
  static constexpr int kImposedHeightFactor = 3;

  Place stored_;
  int barHeight_ = 0;  // 0 until known
  Place last_;  // where it last was on screen, as reported
  bool onScreen_ = false;
  bool awaitingAnswer_ = false;
  Microseconds answerDeadline_ = 0;
  Microseconds placingDeadline_ = 0;  // until then, moves of a window shown where asked are not the user's
  bool putBack_ = false;  // asked for the stored place again, over an imposed size
  Microseconds putBackDeadline_ = 0;
  bool checkPutBack_ = false;  // a put-back whose outcome AnswerTimeOver has yet to look at
};

}  // namespace platform::gtk
