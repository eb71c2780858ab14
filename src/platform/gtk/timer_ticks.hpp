#pragma once
// When a repeating timer ticks.
//
// The clock's timer ticks a hundred times a second and the display's frames wake the program
// sixty times a second, twice each (the frame's callback, and the buffer given back): each wake
// costs more than what is done in it. The ticks keep to a grid of one interval, so that they come
// as often as asked, but a tick due shortly after the program woke for something else is taken in
// that wake, early, rather than waking the program on its own a moment later.
//
// Plain values in (microseconds of the monotonic clock), answers out: the GLib source is the GTK
// side's.
#include <cstdint>

namespace platform::gtk {

class TimerTicks {
 public:
  // Started at `now`: the first tick is due an interval later. A tick is taken up to `early`
  // before it is due, where the program is awake then.
  TimerTicks(std::int64_t interval, std::int64_t early, std::int64_t now)
      : interval_(interval), early_(early), due_(now + interval) {}

  // Whether a wake at `now` takes the tick.
  bool Ready(std::int64_t now) const { return now >= due_ - early_; }
  // How long the program may sleep before the tick is due, in whole milliseconds rounded up
  // (the main loop's unit): never less than the time left, so that it never wakes before it.
  int SleepMilliseconds(std::int64_t now) const;
  // The tick was taken at `now`: the next is due an interval after this one was. A program held
  // up (a busy machine, a debugger) is not paid back with a burst of ticks: the grid starts anew.
  void Ticked(std::int64_t now);

  std::int64_t Due() const { return due_; }

 private:
  std::int64_t interval_;
  std::int64_t early_;
  std::int64_t due_;
};

}  // namespace platform::gtk
