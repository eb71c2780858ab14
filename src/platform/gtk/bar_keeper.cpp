#include "platform/gtk/bar_keeper.hpp"

namespace platform::gtk {

void BarKeeper::Ask(Place place, Microseconds now) {
  stored_ = place;
  // Hidden, the map says how the window system answered.
  if (phase_ != Phase::Hidden) Enter(Phase::AwaitingAnswer, now + kAnswerTime);
}

// Shown where asked, the window system has answered; shown elsewhere, the window manager may
// go on placing it for a while.
void BarKeeper::Mapped(Place reported, Microseconds now) {
  last_ = reported;
  if (reported.left == stored_.left && reported.top == stored_.top) {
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
  if (onWayland_) {
    orders.afterThisEvent = true;
    orders.askStored = !stateImposes;
  }
  return orders;
}

BarKeeper::Orders BarKeeper::Expire(Microseconds now) {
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

BarKeeper::Orders BarKeeper::Reported(Place reported, int height, WindowStates states, Microseconds now) {
  if (phase_ == Phase::Hidden) return {};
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
      break;
  }
  return {};
}

BarKeeper::Orders BarKeeper::StateChanged(WindowStates before, WindowStates now, Microseconds at) {
  Orders orders;
  if (now.sizeImposed || now.minimised) orders.leaveStates = true;
  if (before.sizeImposed && !now.sizeImposed) {
    // Out of full screen or maximised, the window manager may restore a size of its own after the
    // put-back was asked (fluxbox), or the compositor may have dropped it (sway on Wayland): the
    // stored place is asked again once this event is handled, and the outcome looked at.
    orders = {.leaveStates = true, .askStored = true, .afterThisEvent = true};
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

}  // namespace platform::gtk
