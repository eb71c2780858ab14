#pragma once
// When the clock's timer ticks on Linux.
//
// What a tick computes is only worth computing in the display's frame that shows it: the bar's
// frames take the ticks (one wake a frame, the caption never older than the frame), and the timer
// wakes on its own only at the moments the program keeps whatever is drawn: the window's title,
// which window lists read, once a second; and the moments asked for (the automatic close). Hidden,
// unmapped or given no frames (an output switched off), the program wakes for those alone.
//
// Plain values in (microseconds of the monotonic clock), answers out: the GLib source and the
// frames are the GTK side's.
#include <cstdint>
#include <vector>

namespace platform::gtk {

class TimerTicks {
 public:
  // How long the timer may go without a tick: the title's second.
  static constexpr std::int64_t kLongest = 1000000;
  // How near a moment kept a frame leaves the tick to the timer's own wake: more than the
  // millisecond a tick count is rounded down to.
  static constexpr std::int64_t kNearMoment = 2000;

  // Started at `now`: with no frame, the first tick comes a `kLongest` later.
  explicit TimerTicks(std::int64_t now) : last_(now) {}

  // A tick was taken at `now`, in a frame or in the timer's own wake.
  void Ticked(std::int64_t now);
  // A tick is wanted at `moment` whatever the display does.
  void Keep(std::int64_t moment);
  // When the timer's own wake is due: the earliest moment kept, or a `kLongest` after the last tick.
  std::int64_t Due() const;
  // Whether a frame at `now` takes the tick: not where a moment kept is reached or nearly so, which
  // the timer's own wake takes.
  bool FrameMayTick(std::int64_t now) const;
  // Whether a wake at `now` takes a tick.
  bool Ready(std::int64_t now) const { return now >= Due(); }
  // How long the main loop may sleep before the wake, in whole milliseconds rounded up (its unit),
  // so that it never wakes before it.
  int SleepMilliseconds(std::int64_t now) const;

 private:
  std::int64_t last_;
  std::vector<std::int64_t> kept_;  // moments not yet reached by a tick
};

}  // namespace platform::gtk
