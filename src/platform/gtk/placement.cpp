#include "platform/gtk/placement.hpp"

namespace platform::gtk {

void Placement::AwaitAnswer(Microseconds now) {
  awaitingAnswer_ = true;
  answerDeadline_ = now + kAnswerTime;
}

void Placement::Ask(Place place, Microseconds now) {
  stored_ = place;
  AwaitAnswer(now);
}

// Shown where asked, the window system has answered; shown elsewhere, the window manager may
// go on placing it for a while.
void Placement::Mapped(Place reported, Microseconds now) {
  onScreen_ = true;
  last_ = reported;
  if (AtAskedPlace(reported)) {
    awaitingAnswer_ = false;
  } else {
    AwaitAnswer(now);
  }
}

void Placement::Reported(Place reported, bool imposed, Microseconds now) {
  // Off screen, reports are the program's own request and the window manager's placing of it:
  // Mapped judges where it was shown.
  if (imposed || !onScreen_) return;
  const Place before = last_;
  last_ = reported;
  if (awaitingAnswer_ && now < answerDeadline_) {
    if (AtAskedPlace(reported)) awaitingAnswer_ = false;
    return;
  }
  awaitingAnswer_ = false;
  // Only what changed is the user's: a place the window system chose and kept (Wayland's 0,0
  // among them) never replaces the stored one because the width changed.
  if (reported.left != before.left || reported.top != before.top) {
    stored_.left = reported.left;
    stored_.top = reported.top;
  }
  if (reported.width != before.width) stored_.width = reported.width;
}

}  // namespace platform::gtk
