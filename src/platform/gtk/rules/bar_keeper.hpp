#pragma once
// What keeps the window a bar where the user put it, in each of the three ways a window is placed
// here: an X11 window, a Wayland toplevel and a Wayland layer surface. Which of the places the
// window system reports are the user's own doing (and so belong in the settings file), when a
// size the window system imposed is undone, and where the user's drag of a layer surface takes
// it. Plain values in, orders out: the form carries the orders out, and wakes the keeper at its
// deadline.
//
// The window system answers the program's placing of the window late, or never: before the
// window is on screen it reports the program's own request and its realisation (often 0,0); a
// window manager may then place the window elsewhere by itself; a compositor may never show it
// where asked, and Wayland tells no places at all. None of that is the user's, and neither is a
// size imposed (full screen, maximised, tiled) nor the window system's way out of one. Once the
// window system has answered, every change is: a drag, a keyboard move, a snap, a widening by an
// edge, however soon after the start or the Ctrl+H re-show.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/gtk/rules/layer_placement.hpp"
#include "platform/gtk/rules/place.hpp"
#include "platform/gtk/window_system.hpp"

namespace platform::gtk {

// The window manager's states that decide over a bar's size.
struct WindowStates {
  bool sizeImposed = false;  // maximised, full screen or tiled
  bool minimised = false;
  friend bool operator==(const WindowStates&, const WindowStates&) = default;
};

class BarKeeper {
 public:
  using Microseconds = std::int64_t;
  static constexpr Microseconds kNever = std::numeric_limits<Microseconds>::max();
  // How long the window system is given to answer a request, and to settle after a put-back. A
  // window manager that places the window itself does so within a few frames; 0.7 s leaves room
  // for a busy machine and is still shorter than a person takes to grab a window just shown.
  static constexpr Microseconds kAnswerTime = 700000;
  // A window shown where asked may still be placed by the window system a frame or two later
  // (sway centres a floating X window once it is mapped). No person moves a window that soon
  // after it appears; a window manager's keyboard move or snap comes later than that.
  static constexpr Microseconds kPlacingTime = 150000;

  enum class Phase {
    Hidden,          // off screen: reports are the program's request and its realisation
    AwaitingAnswer,  // a place asked for; until the deadline, the window system is still answering
    BeingPlaced,     // shown where asked; until the deadline, the window system may place it still
    PutBack,         // asked for the stored place over an imposed size; its outcome is looked at at the deadline
    Settled,         // every change reported is the user's
    Dragged,         // a layer surface the user drags: the program follows the pointer
  };

  // What the form is to do. Both asks are for the stored place.
  struct Orders {
    bool leaveStates = false;     // leave maximised, full screen and minimised
    bool askStored = false;       // ask for the stored place and width again
    bool afterThisEvent = false;  // do it once the event in hand is handled, not within it
    // X11: the window manager has left the latest ask unanswered for an answer time (the X
    // servers of cage and other wlroots compositors, holding a window maximised). A window
    // manager that refuses an ask must still say where the window is, and GTK draws nothing
    // until it has: the form says it to the toolkit itself.
    bool sendSyntheticConfigure = false;
    friend bool operator==(const Orders&, const Orders&) = default;
  };

  BarKeeper(Place asked, WindowSystem system) : stored_(asked), system_(system) {}

  // The program places the window there (at start, a new setting, the re-show after Ctrl+H).
  void Ask(Place place, Microseconds now);
  // The window is on screen, at the place the window system says; or off it again.
  void Mapped(Place reported, Microseconds now);
  void Unmapped();
  // The bar's own height, once known: the user widens the bar but cannot make it taller.
  void SetBarHeight(int height) { barHeight_ = height; }
  // Whether a window this tall has been made so by the window system, not by the user: some make
  // a bar full screen or maximised without saying so (xfwm4, fluxbox, Weston). A compositor's
  // minimum height (i3 holds floating windows to 50 px) is not that much taller.
  bool ImposedHeight(int height) const { return barHeight_ > 0 && height > kImposedHeightFactor * barHeight_; }

  // The window system reports the window's place, height and states. `afterTheAsk`: made after
  // the window system had the latest ask (X11 tells by the report's serial). One made before it,
  // read after it (reports come in batches), says nothing of how the ask was answered, and GTK,
  // whose own request goes out only after the events in hand, still awaits an answer.
  Orders Reported(Place reported, int height, WindowStates states, Microseconds now, bool afterTheAsk = true);
  // The window manager changed the window's states.
  Orders StateChanged(WindowStates before, WindowStates now, Microseconds at);
  // The deadline has come (the form's one timer).
  Orders Wake(Microseconds now);

  // A layer surface: the compositor shows it there (layout pixels), as asked.
  void LayerShownAt(Place shown) { shown_ = shown; }
  Place LayerShown() const { return shown_; }
  // Taken hold of with the pointer at (x, y) of the layout, the outputs being these. A drag under
  // way (its release lost) ends first, where the bar is.
  void BeginDrag(Grip grip, double x, double y, std::vector<Area> outputs);
  // The pointer has travelled (dx, dy) since it took hold: where the surface is to go, which is
  // the user's and stored; nothing where that is where it is. As a window does, it follows the
  // pointer from output to output, and is held wholly on the output that holds the pointer (or,
  // where no output does, on the one it is on), never wider than that output.
  std::optional<Place> DragBy(double dx, double dy);
  // The pointer let go.
  void EndDrag();
  // The narrowest a layer surface is widened to: its close box and a little of its title.
  void SetNarrowest(int width) { narrowest_ = width; }

  // When the keeper is to be woken, or kNever.
  Microseconds Deadline() const { return deadline_; }
  Phase CurrentPhase() const { return phase_; }
  // What the settings hold: the place asked for, or the user's since.
  Place Stored() const { return stored_; }

 private:
  void Enter(Phase phase, Microseconds deadline = kNever) {
    phase_ = phase;
    deadline_ = deadline;
  }
  Orders PutBack(bool stateImposes, Microseconds now);
  // The program asks the window system for a place: on X11 an answer is awaited (sendSyntheticConfigure).
  void AwaitAnswer() { unanswered_ = system_ == WindowSystem::X11; }
  // The deadline of a timed phase has passed: what follows it.
  Orders Expire(Microseconds now);
  void TakeAsTheUsers(Place reported);
  // Where the grip takes the bar for the pointer's motion (dx, dy), on no output yet.
  Place Gripped(int dx, int dy) const;
  // `to` held wholly on the output `o`, the edge not gripped staying as far as the output lets it.
  Place HeldOn(Place to, const Area& o) const;

  static constexpr int kImposedHeightFactor = 3;

  Place stored_;
  WindowSystem system_;
  int barHeight_ = 0;  // 0 until known
  Place last_;         // where it last was on screen, as reported
  Phase phase_ = Phase::Hidden;
  Microseconds deadline_ = kNever;
  bool askedOnceMore_ = false;  // after this put-back's first outcome
  bool unanswered_ = false;     // X11: asked for a place, and nothing reported since that was made after it
  Place shown_;                 // a layer surface's place as the compositor shows it
  // The drag under way: how it was taken hold of, where, the place then and the outputs.
  Grip grip_ = Grip::Middle;
  double pressX_ = 0, pressY_ = 0;
  Place dragStart_;
  std::vector<Area> outputs_;
  int narrowest_ = 1;
};

}  // namespace platform::gtk
