/*
 * Drawing alternates between Asking and Awaiting: the callback opens a frame for drawing, and
 * Drawn closes it again.
 */
#include "platform/gtk/rules/frame_pacing.hpp"

namespace platform::gtk {

FramePacing::Orders FramePacing::Shown() {
  phase_ = Phase::Placing;
  return {.askClockFrame = true};
}

FramePacing::Orders FramePacing::ClockFrame() const {
  return {.tick = phase_ == Phase::Placing || phase_ == Phase::Asking};
}

void FramePacing::Placed() {
  if (phase_ != Phase::Hidden) phase_ = Phase::Awaiting;
}

FramePacing::Orders FramePacing::CallbackCame() {
  // A callback that arrives after Hidden takes no tick.
  if (phase_ != Phase::Awaiting) return {};
  phase_ = Phase::Asking;
  return {.tick = true};
}

void FramePacing::Drawn() {
  if (phase_ == Phase::Asking) phase_ = Phase::Awaiting;
}

// Still Asking here, the tick has shown no frame whose callback could start the next.
FramePacing::Orders FramePacing::FrameOver() const { return {.askClockFrame = phase_ == Phase::Asking}; }

}  // namespace platform::gtk
