/*
 * Holds the last tick and the moments kept, from which the wake, the sleep and a frame's leave to
 * tick are worked out.
 */
#include "platform/gtk/rules/timer_ticks.hpp"

#include <algorithm>

namespace platform::gtk {

void TimerTicks::Ticked(std::int64_t now) {
  last_ = now;
  // One tick serves every moment it has reached, duplicates included.
  std::erase_if(kept_, [now](std::int64_t moment) { return moment <= now; });
}

void TimerTicks::Keep(std::int64_t moment) { kept_.push_back(moment); }

bool TimerTicks::FrameMayTick(std::int64_t now) const {
  return std::none_of(kept_.begin(), kept_.end(), [now](std::int64_t moment) { return now >= moment - kNearMoment; });
}

std::int64_t TimerTicks::Due() const {
  std::int64_t due = last_ + kLongest;
  for (std::int64_t moment : kept_) due = std::min(due, moment);
  return due;
}

int TimerTicks::SleepMilliseconds(std::int64_t now) const {
  const std::int64_t due = Due();
  if (now >= due) return 0;
  // With 1500 microseconds left this gives 2, not 1.
  return static_cast<int>((due - now + 999) / 1000);
}

}  // namespace platform::gtk
