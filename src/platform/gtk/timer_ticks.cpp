/*
 * Works out the longest sleep before a tick and the time of the next one.
 */
#include "platform/gtk/timer_ticks.hpp"

namespace platform::gtk {

int TimerTicks::SleepMilliseconds(std::int64_t now) const {
  const std::int64_t latest = due_ + late_;
  if (now >= latest) return 0;
  return static_cast<int>((latest - now + 999) / 1000);
}

void TimerTicks::Ticked(std::int64_t now) {
  due_ += interval_;
  // With an interval of 10000, a tick due at 20000 but taken at 35000 puts the next at 45000.
  if (due_ <= now) due_ = now + interval_;
}

}  // namespace platform::gtk
