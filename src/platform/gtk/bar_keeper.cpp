#include "platform/gtk/bar_keeper.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gtk {

void BarKeeper::Ask(Place place, Microseconds now) {
  stored_ = place;
  AwaitAnswer();
  // Hidden, the map says how the window system answered. A layer surface is where it is asked.
  if (phase_ != Phase::Hidden && system_ != WindowSystem::LayerSurface)
    Enter(Phase::AwaitingAnswer, now + kAnswerTime);
}

// Shown where asked, the window system has answered; shown elsewhere, the window manager may
// go on placing it for a while.
void BarKeeper::Mapped(Place reported, Microseconds now) {
  last_ = reported;
  if (system_ == WindowSystem::LayerSurface) {
    Enter(Phase::Settled);
  } else if (reported.left == stored_.left && reported.top == stored_.top) {
    Enter(Phase::BeingPlaced, now + kPlacingTime);
  } else {
    Enter(Phase::AwaitingAnswer, now + kAnswerTime);
  }
}

void BarKeeper::Unmapped() { Enter(Phase::Hidden); }

BarKeeper::Orders BarKeeper::PutBack(bool stateImposes, Microseconds now) {
  Enter(Phase::PutBack, now + kAnswerTime);
  Orders orders{.leaveStates = true, .askStored = true};
  // GTK on Wayland may apply the compositor's size after a request made within its event, and
  // drops one made while the compositor imposes a state: the size is then asked once the state
  // is gone (StateChanged).
  if (system_ == WindowSystem::WaylandToplevel) {
    orders.afterThisEvent = true;
    orders.askStored = !stateImposes;
  }
  AwaitAnswer();
  return orders;
}

BarKeeper::Orders BarKeeper::Expire(Microseconds now) {
  if (unanswered_ && phase_ != Phase::Hidden) {
    // The answer the form gives is a report like any other: it is part of this phase's outcome.
    unanswered_ = false;
    Enter(phase_, now + kAnswerTime);
    return {.answerTheAsk = true};
  }
  if (phase_ == Phase::PutBack && last_.width != stored_.width && !askedOnceMore_) {
    // The window manager restored a width of its own after the bar's was asked for (fluxbox,
    // maximised one way and then the other): asked once more, and no more than that, so that a
    // window manager that insists is not pestered.
    askedOnceMore_ = true;
    return PutBack(false, now);
  }
  Enter(Phase::Settled);
  return {};
}

void BarKeeper::TakeAsTheUsers(Place reported) {
  // Only what changed is the user's: a place the window system chose and kept (Wayland's 0,0
  // among them) never replaces the stored one because the width changed.
  if (reported.left != last_.left || reported.top != last_.top) {
    stored_.left = reported.left;
    stored_.top = reported.top;
  }
  if (reported.width != last_.width) stored_.width = reported.width;
  last_ = reported;
}

BarKeeper::Orders BarKeeper::Reported(Place reported, int height, WindowStates states, Microseconds now,
                                      bool afterTheAsk) {
  if (afterTheAsk) unanswered_ = false;
  // A layer surface's place is the program's: the compositor reports nothing of its own.
  if (phase_ == Phase::Hidden || system_ == WindowSystem::LayerSurface) return {};
  const bool imposed = states.sizeImposed || states.minimised || ImposedHeight(height);
  // Until a put-back's outcome has been looked at, every report is part of that outcome, however
  // late it comes (a busy main loop, a window manager that answers late).
  if (phase_ == Phase::PutBack && !imposed) last_ = reported;
  Orders orders;
  if (now >= deadline_) orders = Expire(now);
  if (orders.askStored || orders.leaveStates) return orders;

  if (imposed) {
    // Asked once in each answer time: a window system that keeps its size is not pestered.
    if (phase_ == Phase::PutBack) return {};
    askedOnceMore_ = false;
    return PutBack(states.sizeImposed, now);
  }
  switch (phase_) {
    case Phase::AwaitingAnswer:
      last_ = reported;
      if (reported == stored_) Enter(Phase::Settled);
      break;
    case Phase::BeingPlaced:
      last_ = reported;
      break;
    case Phase::Settled:
      TakeAsTheUsers(reported);
      break;
    case Phase::PutBack:
    case Phase::Hidden:
    case Phase::Dragged:
      break;
  }
  return {};
}

BarKeeper::Orders BarKeeper::StateChanged(WindowStates before, WindowStates now, Microseconds at) {
  Orders orders;
  if (system_ == WindowSystem::LayerSurface) return orders;  // a layer surface has no such states
  if (now.sizeImposed || now.minimised) orders.leaveStates = true;
  if (before.sizeImposed && !now.sizeImposed) {
    // Out of full screen or maximised, the window manager may restore a size of its own after the
    // put-back was asked (fluxbox), or the compositor may have dropped it (sway on Wayland): the
    // stored place is asked again once this event is handled, and the outcome looked at.
    orders = {.leaveStates = true, .askStored = true, .afterThisEvent = true};
    AwaitAnswer();
    if (phase_ != Phase::Hidden) {
      askedOnceMore_ = false;
      Enter(Phase::PutBack, at + kAnswerTime);
    }
  }
  return orders;
}

BarKeeper::Orders BarKeeper::Wake(Microseconds now) {
  if (now < deadline_) return {};
  return Expire(now);
}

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
  return x >= o.left && x < static_cast<double>(o.left) + o.width && y >= o.top &&
         y < static_cast<double>(o.top) + o.height;
}

// The output that holds the point, if any.
std::optional<std::size_t> OutputAt(const std::vector<Area>& outputs, double x, double y) {
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (Holds(outputs[i], x, y)) return i;
  return std::nullopt;
}

// Between lo and hi, and lo where hi is below it; in 64 bits, as a stored place may be anything.
int Within(std::int64_t value, std::int64_t lo, std::int64_t hi) {
  return static_cast<int>(std::clamp(value, lo, std::max(lo, hi)));
}

}  // namespace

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
  const int left = Within(std::int64_t{place.left} - first.left, 0, std::int64_t{first.width} - shown);
  const int top = Within(std::int64_t{place.top} - first.top, 0, std::int64_t{first.height} - height);
  return {0, left, top, shown, false};
}

void BarKeeper::BeginDrag(Grip grip, double x, double y, std::vector<Area> outputs) {
  // A press during a drag: that drag's release reached no surface of ours (the surface was made
  // anew on another output as the button came up). It ends where the bar is.
  EndDrag();
  if (system_ != WindowSystem::LayerSurface || phase_ != Phase::Settled) return;
  grip_ = grip;
  pressX_ = x;
  pressY_ = y;
  dragStart_ = shown_;
  outputs_ = std::move(outputs);
  Enter(Phase::Dragged);
}

std::optional<Place> BarKeeper::DragBy(double x, double y) {
  if (phase_ != Phase::Dragged) return std::nullopt;
  // To the nearest pixel: a compositor may tell places a hair short of one (sway 1.10).
  const int dx = static_cast<int>(std::lround(x)), dy = static_cast<int>(std::lround(y));
  Place to = dragStart_;
  switch (grip_) {
    case Grip::Middle:
      to.left += dx;
      to.top += dy;
      break;
    case Grip::RightEdge:
      to.width = std::max(narrowest_, dragStart_.width + dx);
      break;
    case Grip::LeftEdge: {
      // The right edge stays where it is.
      const int right = dragStart_.left + dragStart_.width;
      to.width = std::max(narrowest_, dragStart_.width - dx);
      to.left = right - to.width;
      break;
    }
  }
  auto on = OutputAt(outputs_, pressX_ + x, pressY_ + y);
  if (!on) on = OutputAt(outputs_, shown_.left, shown_.top);
  if (on) {
    const Area& o = outputs_[*on];
    const std::int64_t oRight = std::int64_t{o.left} + o.width;
    switch (grip_) {
      case Grip::Middle:
        to.width = std::min(to.width, o.width);
        to.left = Within(to.left, o.left, oRight - to.width);
        break;
      case Grip::RightEdge:  // the left edge stays, as far as the output lets it
        to.left = Within(to.left, o.left, oRight - std::min(narrowest_, o.width));
        to.width = static_cast<int>(std::min<std::int64_t>(to.width, oRight - to.left));
        break;
      case Grip::LeftEdge: {  // the right edge stays, as far as the output lets it
        const int right = Within(std::int64_t{to.left} + to.width, o.left + std::min(narrowest_, o.width), oRight);
        to.left = std::max(to.left, o.left);
        to.width = std::max(right - to.left, std::min(narrowest_, o.width));
        to.left = right - to.width;
        break;
      }
    }
    to.top = Within(to.top, o.top, std::int64_t{o.top} + o.height - barHeight_);
  }
  if (to == shown_) return std::nullopt;
  stored_ = to;
  return to;
}

void PointerTravel::Pressed(double x, double y, double nowX, double nowY, Place at) {
  pressX_ = at.left + x;
  pressY_ = at.top + y;
  dx_ = nowX - x;
  dy_ = nowY - y;
  travelTold_ = false;
  asked_ = taken_ = at;
  lastX_ = nowX;
  lastY_ = nowY;
  committed_.clear();
}

void PointerTravel::Travelled(double dx, double dy) {
  travelTold_ = true;
  dx_ += dx;
  dy_ += dy;
}

bool PointerTravel::Answered(double x, double y) {
  // An answer asked before the press finds the surface where it was at the press.
  const Place found = committed_.empty() ? taken_ : committed_.front();
  if (!committed_.empty()) committed_.pop_front();
  const bool changed = Read(x, y);
  taken_ = found;
  return changed;
}

bool PointerTravel::Read(double x, double y) {
  const bool changed = !travelTold_ && (x != lastX_ || y != lastY_);
  if (changed) {
    dx_ = taken_.left + x - pressX_;
    dy_ = taken_.top + y - pressY_;
  }
  lastX_ = x;
  lastY_ = y;
  return changed;
}

KeyboardKeeper::Orders KeyboardKeeper::PointerIn() {
  inside_ = true;
  return onDemand_ ? Orders{Mode::OnDemand} : Orders{};
}

KeyboardKeeper::Orders KeyboardKeeper::FingerDown() {
  touched_ = true;
  return onDemand_ ? Orders{Mode::OnDemand} : Orders{};
}

KeyboardKeeper::Orders KeyboardKeeper::FingerUp() {
  touched_ = false;
  return inside_ ? Orders{} : GiveBack();
}

KeyboardKeeper::Orders KeyboardKeeper::Pressed() { return focused_ ? Orders{} : Orders{Mode::Exclusive}; }

KeyboardKeeper::Orders KeyboardKeeper::PointerOut() {
  inside_ = false;
  return touched_ ? Orders{} : GiveBack();
}

KeyboardKeeper::Orders KeyboardKeeper::KeyboardCame(bool fingerOnTheBar) {
  focused_ = true;
  // Given the keyboard after the pointer had already gone (a click and a quick move away). A
  // finger is the pointer over the bar until it is lifted.
  if (!inside_ && !touched_ && !fingerOnTheBar) return GiveBack();
  // Had by asking for all of it, it is asked for so until the pointer leaves: sway 1.10 answered a
  // change back to on demand by taking the keyboard away and giving it back, the pointer's too,
  // and the next keys or click went astray.
  return {};
}

KeyboardKeeper::Orders KeyboardKeeper::KeyboardGone() {
  focused_ = false;
  return {Mode::NoKeyboard};
}

KeyboardKeeper::Orders KeyboardKeeper::GiveBack() {
  Orders orders{Mode::NoKeyboard};
  if (focused_ && !onDemand_) {
    focused_ = false;
    orders.leaveTheScreen = true;
  }
  return orders;
}

void BarKeeper::EndDrag() {
  if (phase_ == Phase::Dragged) Enter(Phase::Settled);
}

}  // namespace platform::gtk
