#include "platform/gtk/rules/bar_keeper.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gtk {

void BarKeeper::Ask(Place place, Microseconds now) {
  stored_ = place;
  AwaitAnswer();
  // Hidden, the map says how the window system answered. A layer surface is where it is asked.
  if (phase_ != Phase::Hidden && system_ != WindowSystem::LayerSurface) Enter(Phase::AwaitingAnswer, now + kAnswerTime);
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
    return {.sendSyntheticConfigure = true};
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

Place BarKeeper::Gripped(int dx, int dy) const {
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
  return to;
}

Place BarKeeper::HeldOn(Place to, const Area& o) const {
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
  return to;
}

std::optional<Place> BarKeeper::DragBy(double x, double y) {
  if (phase_ != Phase::Dragged) return std::nullopt;
  // To the nearest pixel: a compositor may tell places a hair short of one (sway 1.10:
  // SwayLayer's drag tests on Debian 13).
  Place to = Gripped(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  auto on = OutputAt(outputs_, pressX_ + x, pressY_ + y);
  if (!on) on = OutputAt(outputs_, shown_.left, shown_.top);
  if (on) to = HeldOn(to, outputs_[*on]);
  if (to == shown_) return std::nullopt;
  stored_ = to;
  return to;
}

void BarKeeper::EndDrag() {
  if (phase_ == Phase::Dragged) Enter(Phase::Settled);
}

}  // namespace platform::gtk
