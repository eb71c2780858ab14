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
    placingDeadline_ = now + kPlacingTime;
  } else {
    AwaitAnswer(now);
  }
}

Placement::Verdict Placement::Reported(Place reported, int height, bool imposedState, Microseconds now) {
  // Off screen, reports are the program's own request and the window manager's placing of it:
  // Mapped judges where it was shown.
  if (!onScreen_) return Verdict::Noted;
  if (imposedState || ImposedHeight(height)) {
    // Asked again once in each answer time: a window system that keeps its size is not pestered.
    if (putBack_ && now < putBackDeadline_) return Verdict::Noted;
    putBack_ = true;
    putBackDeadline_ = now + kAnswerTime;
    checkPutBack_ = true;
    AwaitAnswer(now);
    return Verdict::PutBack;
  }
  const Place before = last_;
  last_ = reported;
  if (awaitingAnswer_ && now < answerDeadline_) {
    // Answered once where and as wide as asked. After a put-back every report until the answer
    // time is over is the window system's: on its way out of an imposed size it may show the
    // bar's size and then its own again.
    if (reported == stored_ && !checkPutBack_) awaitingAnswer_ = false;
    return Verdict::Noted;
  }
  if (now < placingDeadline_) return Verdict::Noted;
  awaitingAnswer_ = false;
  // Only what changed is the user's: a place the window system chose and kept (Wayland's 0,0
  // among them) never replaces the stored one because the width changed.
  if (reported.left != before.left || reported.top != before.top) {
    stored_.left = reported.left;
    stored_.top = reported.top;
  }
  if (reported.width != before.width) stored_.width = reported.width;
  return Verdict::Noted;
}

Placement::Verdict Placement::AnswerTimeOver() {
  if (!checkPutBack_) return Verdict::Noted;
  checkPutBack_ = false;
  if (!onScreen_ || last_.width == stored_.width) return Verdict::Noted;
  return Verdict::PutBack;
}

}  // namespace platform::gtk
