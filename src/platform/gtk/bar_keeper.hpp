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
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace platform::gtk {

// Left and top edge and outer width, in the window system's pixels.
struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// How the window is placed. An X11 window and a Wayland toplevel are placed by the window system,
// which answers late or never and may impose a size. A layer surface (on compositors that offer
// the layer-shell protocol) is where its margins say, as wide as asked, and moved by the program
// itself as the user drags it: nothing there is anyone's but the program's and the user's.
enum class WindowSystem { X11, WaylandToplevel, LayerSurface };

// Where a drag of a layer surface was taken hold of.
enum class Grip { Middle, LeftEdge, RightEdge };

// What a press at x (from the bar's left; the bar `width` wide) takes hold of: an edge within a
// thin frame's width of either end, else the middle; nothing where it is on a button, whose press
// it is wherever it is drawn (the close box reaches into the right edge's strip).
std::optional<Grip> GripAt(double x, int width, bool onAButton);

// A rectangle of the layout: an output's.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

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

// How far the pointer has travelled since it pressed a layer surface that the program moves
// under it, from what the compositor tells: the pointer's place on the surface and, where it can,
// its travel (the relative pointer), which alone counts where it is told. A place on the surface is
// measured from where the surface was when the compositor told it, which may be before or after
// it took the program's latest move: the program asks the compositor for an answer (a sync) after
// each frame it commits, and reads the place as each answer comes. The compositor answers in the
// order it was asked, after taking every commit before the ask; so a place that changed since
// the answer before was told while the surface was where that answer found it. Plain values.
class PointerTravel {
 public:
  // Pressed at (x, y) of the surface, which is at `at`; the latest place told since, (nowX, nowY),
  // is on the same surface, unmoved (a program that reads its events late learns of the press and
  // the moves after it at once).
  void Pressed(double x, double y, double nowX, double nowY, Place at);
  // The compositor told the pointer's travel.
  void Travelled(double dx, double dy);
  // The program asked for the surface at `place`.
  void Asked(Place place) { asked_ = place; }
  // The program committed a frame, with what it had asked for, and asked for an answer.
  void Committed() { committed_.push_back(asked_); }
  // An answer came, the pointer's latest place on the surface being (x, y). True where the travel
  // changed.
  bool Answered(double x, double y);
  // The pointer let go at (x, y) of the surface, before the answer awaited next: told while the
  // surface was where the latest answer found it. True where the travel changed.
  bool Released(double x, double y) { return Read(x, y); }
  // The pointer's travel since the press.
  double Dx() const { return dx_; }
  double Dy() const { return dy_; }

 private:
  // The pointer at (x, y) of the surface, which is where the latest answer found it.
  bool Read(double x, double y);

  double pressX_ = 0, pressY_ = 0;  // of the layout
  double dx_ = 0, dy_ = 0;
  bool travelTold_ = false;
  Place asked_;               // the latest asked for
  Place taken_;               // where the compositor had the surface at the latest answer
  double lastX_ = 0, lastY_ = 0;  // the pointer's place on the surface at the latest answer
  std::deque<Place> committed_;   // what each answer awaited will find
};

// Who has the keyboard while the bar is a layer surface: it stays the user's. The bar asks for
// none until it is pressed, and gives it back as the pointer leaves it, as it is hidden and as the
// keyboard goes elsewhere (a click elsewhere). From the protocol's version 4 it asks for it on
// demand while the pointer is over it, so that the compositor gives it the keyboard with the click
// itself (a request made on the press comes after the compositor has handled the click); a press
// handled before that request took effect asks for all of it, until the pointer leaves. Before
// version 4 the only way to have it is to ask for all of it, on the press; and KWin 5.27, which
// offers version 3, keeps the keyboard with a surface that no longer asks for it and
// hands it on only as the surface leaves the screen: the bar then goes and comes back at once.
// Plain values in, orders out.
class KeyboardKeeper {
 public:
  enum class Mode { NoKeyboard, OnDemand, Exclusive };
  struct Orders {
    std::optional<Mode> ask;  // the mode to ask for, if any
    bool leaveTheScreen = false;  // go from the screen and come back at once
    friend bool operator==(const Orders&, const Orders&) = default;
  };

  explicit KeyboardKeeper(bool onDemand) : onDemand_(onDemand) {}

  Orders PointerIn();
  Orders Pressed();
  Orders PointerOut();
  // A finger on the bar is the pointer over it, until lifted (GTK makes no crossings of it that
  // tell the bar's own).
  Orders FingerDown();
  Orders FingerUp();
  // `fingerOnTheBar`: a finger is on the bar, though its touch (and the pointer's coming that GTK
  // makes of it) is still to be handled: KWin gives the bar the keyboard just before the touch.
  Orders KeyboardCame(bool fingerOnTheBar = false);
  // The keyboard went elsewhere, or the bar was hidden.
  Orders KeyboardGone();

 private:
  Orders GiveBack();

  bool onDemand_;
  bool inside_ = false;  // the pointer over the bar
  bool touched_ = false;  // a finger on it
  bool focused_ = false;
};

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
    bool answerTheAsk = false;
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
  // The program asks the window system for a place: on X11 an answer is awaited (answerTheAsk).
  void AwaitAnswer() { unanswered_ = system_ == WindowSystem::X11; }
  // The deadline of a timed phase has passed: what follows it.
  Orders Expire(Microseconds now);
  void TakeAsTheUsers(Place reported);

  static constexpr int kImposedHeightFactor = 3;

  Place stored_;
  WindowSystem system_;
  int barHeight_ = 0;  // 0 until known
  Place last_;         // where it last was on screen, as reported
  Phase phase_ = Phase::Hidden;
  Microseconds deadline_ = kNever;
  bool askedOnceMore_ = false;  // after this put-back's first outcome
  bool unanswered_ = false;     // X11: asked for a place, and nothing reported since that was made after it
  Place shown_;  // a layer surface's place as the compositor shows it
  // The drag under way: how it was taken hold of, where, the place then and the outputs.
  Grip grip_ = Grip::Middle;
  double pressX_ = 0, pressY_ = 0;
  Place dragStart_;
  std::vector<Area> outputs_;
  int narrowest_ = 1;
};

}  // namespace platform::gtk
