#pragma once
// When a repeating timer ticks.
//
// The clock's timer ticks a hundred times a second and the display's frames wake the program
// sixty times a second, twice each (the frame's callback, and the buffer given back): each wake
// costs more than what is done in it. The ticks keep to a grid of one interval, so that they come
// as often as asked, but each may be taken a little before or after its time: in a wake the
// program has anyway then, or where none comes, in one of its own at the latest moment. What a
// tick does reads the clock anew, so a tick a few milliseconds off shows nothing amiss.
//
// Plain values in (microseconds of the monotonic clock), answers out: the GLib source is the GTK
// side's.
#include <cstdint>

namespace platform::gtk {

class TimerTicks {
 public:
  // Started at `now`: the first tick is due an interval later. A tick is taken up to `early`
  // before it is due, where the program is awake then, and no later than `late` after it.
  // Together less than an interval, so that no wake takes two.
  TimerTicks(std::int64_t interval, std::int64_t early, std::int64_t late, std::int64_t now)
      : interval_(interval), early_(early), late_(late), due_(now + interval) {}

  // Whether a wake at `now` takes the tick.
  bool Ready(std::int64_t now) const { return now >= due_ - early_; }
  // How long the program may sleep before the tick's latest moment, in whole milliseconds rounded
  // up (the main loop's unit): never less than the time left, so that it never wakes before it.
  int SleepMilliseconds(std::int64_t now) const;
  // The tick was taken at `now`: the next is due an interval after this one was. A program held
  // up (a busy machine, a debugger) is not paid back with a burst of ticks: the grid starts anew.
  void Ticked(std::int64_t now);

  std::int64_t Due() const { return due_; }

 private:
  std::int64_t interval_;
  std::int64_t early_;
  std::int64_t late_;
  std::int64_t due_;
};

}  // namespace platform::gtk
