#include <gtest/gtest.h>

#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/timer_ticks.hpp"

namespace {

using platform::gtk::TimerTicks;

constexpr std::int64_t kMs = 1000;

struct Ticked {
  std::vector<std::int64_t> ticks;  // when each tick was taken
  int lonely = 0;                   // wakes for a tick alone
};

// A main loop over `length`: it sleeps until the tick or the next of `others` (a display's
// frames, say), whichever comes first, as GLib's poll does with the source's timeout.
Ticked Loop(std::int64_t length, std::vector<std::int64_t> others) {
  TimerTicks ticks(10 * kMs, 5 * kMs, 0);
  Ticked run;
  std::int64_t now = 0;
  std::size_t next = 0;
  while (now < length) {
    const std::int64_t byTimer = now + ticks.SleepMilliseconds(now) * kMs;
    const bool woken = next < others.size() && others[next] <= byTimer;
    now = woken ? others[next++] : byTimer;
    if (ticks.Ready(now)) {
      run.ticks.push_back(now);
      ticks.Ticked(now);
      if (!woken) ++run.lonely;
    }
  }
  return run;
}

std::vector<std::int64_t> Frames(std::int64_t length, std::int64_t interval) {
  std::vector<std::int64_t> frames;
  // Each frame wakes the program twice: its callback, and the buffer given back just after.
  for (std::int64_t at = 3 * kMs; at < length; at += interval) {
    frames.push_back(at);
    frames.push_back(at + kMs / 2);
  }
  return frames;
}

TEST(TimerTicks, AloneItTicksOnTheIntervalsGrid) {
  const Ticked run = Loop(100 * kMs, {});
  ASSERT_EQ(run.ticks.size(), 10u);
  for (std::size_t i = 0; i < run.ticks.size(); ++i) EXPECT_EQ(run.ticks[i], static_cast<std::int64_t>(i + 1) * 10 * kMs);
  EXPECT_EQ(run.lonely, 10);
}

TEST(TimerTicks, BesideADisplaysFramesItTicksAsOftenInFewerWakesOfItsOwn) {
  const std::int64_t second = 1000 * kMs;
  const Ticked run = Loop(second, Frames(second, 16667));
  // As often as asked: a tick a grid step, none lost and none added.
  EXPECT_GE(run.ticks.size(), 99u);
  EXPECT_LE(run.ticks.size(), 100u);
  for (std::size_t i = 0; i < run.ticks.size(); ++i) {
    const std::int64_t due = static_cast<std::int64_t>(i + 1) * 10 * kMs;
    // Late by less than the main loop's millisecond, which its sleeps are counted in.
    EXPECT_LT(run.ticks[i], due + kMs) << "tick " << i;
    EXPECT_GE(run.ticks[i], due - 5 * kMs) << "tick " << i;
  }
  // A third of the ticks or more are taken in the frames' wakes.
  EXPECT_LE(run.lonely, 67);
}

struct WakeCase {
  const char* name;
  std::int64_t wake;      // when the program wakes, the tick being due at 10 ms
  bool ready;             // whether it takes the tick
  int sleep;              // else how long it may sleep, in milliseconds
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class TimerTicksWake : public testing::TestWithParam<WakeCase> {};

TEST_P(TimerTicksWake, TakesATickOnlyWithinHalfAnIntervalOfItsTime) {
  const WakeCase& c = GetParam();
  const TimerTicks ticks(10 * kMs, 5 * kMs, 0);
  EXPECT_EQ(ticks.Ready(c.wake), c.ready);
  if (!c.ready) {
    EXPECT_EQ(ticks.SleepMilliseconds(c.wake), c.sleep);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimerTicksWake,
    testing::Values(WakeCase{"JustStarted", 0, false, 10},
                    // Rounded up: a sleep of 4 ms would wake before the tick and find it not ready.
                    WakeCase{"SleepRoundedUp", 4 * kMs + 200, false, 6},
                    WakeCase{"JustTooEarly", 5 * kMs - 1, false, 6},
                    WakeCase{"EarliestTaken", 5 * kMs, true, 0},
                    WakeCase{"OnTime", 10 * kMs, true, 0},
                    WakeCase{"Late", 13 * kMs, true, 0}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

TEST(TimerTicks, ALateTickKeepsTheGridAndAStallStartsItAnew) {
  TimerTicks ticks(10 * kMs, 5 * kMs, 0);
  ticks.Ticked(13 * kMs);  // due at 10, taken 3 ms late
  EXPECT_EQ(ticks.Due(), 20 * kMs);
  ticks.Ticked(1000 * kMs);  // held up for a second: one tick, not a hundred to catch up
  EXPECT_EQ(ticks.Due(), 1010 * kMs);
  EXPECT_FALSE(ticks.Ready(1004 * kMs));
}

}  // namespace
