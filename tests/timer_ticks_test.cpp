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
TimerTicks Ticks() { return TimerTicks(10 * kMs, 4 * kMs, 4 * kMs, 0); }

Ticked Loop(std::int64_t length, std::vector<std::int64_t> others) {
  TimerTicks ticks = Ticks();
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

TEST(TimerTicks, AloneItTicksOnTheIntervalsGridAtTheLatestMoment) {
  const Ticked run = Loop(100 * kMs, {});
  ASSERT_EQ(run.ticks.size(), 10u);
  for (std::size_t i = 0; i < run.ticks.size(); ++i)
    EXPECT_EQ(run.ticks[i], static_cast<std::int64_t>(i + 1) * 10 * kMs + 4 * kMs);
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
    // Late by no more than allowed and the main loop's millisecond, which its sleeps are counted in.
    EXPECT_LT(run.ticks[i], due + 5 * kMs) << "tick " << i;
    EXPECT_GE(run.ticks[i], due - 4 * kMs) << "tick " << i;
  }
  // More than half of the ticks are taken in the frames' wakes (taken early only, 60 need a wake
  // of their own).
  EXPECT_LE(run.lonely, 45);
}

struct WakeCase {
  const char* name;
  std::int64_t wake;      // when the program wakes, the tick being due at 10 ms
  bool ready;             // whether it takes the tick
  int sleep;              // else how long it may sleep, in milliseconds
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class TimerTicksWake : public testing::TestWithParam<WakeCase> {};

TEST_P(TimerTicksWake, TakesATickOnlyNearItsTime) {
  const WakeCase& c = GetParam();
  const TimerTicks ticks = Ticks();
  EXPECT_EQ(ticks.Ready(c.wake), c.ready);
  if (!c.ready) {
    EXPECT_EQ(ticks.SleepMilliseconds(c.wake), c.sleep);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimerTicksWake,
    // Sleeps last until the latest moment, 14 ms.
    testing::Values(WakeCase{"JustStarted", 0, false, 14},
                    // Rounded up: a sleep of 9 ms would wake before the latest moment.
                    WakeCase{"SleepRoundedUp", 4 * kMs + 200, false, 10},
                    WakeCase{"JustTooEarly", 6 * kMs - 1, false, 9},
                    WakeCase{"EarliestTaken", 6 * kMs, true, 0},
                    WakeCase{"OnTime", 10 * kMs, true, 0},
                    WakeCase{"Late", 14 * kMs, true, 0},
                    WakeCase{"HeldUp", 30 * kMs, true, 0}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

TEST(TimerTicks, ALateTickKeepsTheGridAndAStallStartsItAnew) {
  TimerTicks ticks = Ticks();
  ticks.Ticked(13 * kMs);  // due at 10, taken 3 ms late
  EXPECT_EQ(ticks.Due(), 20 * kMs);
  ticks.Ticked(1000 * kMs);  // held up for a second: one tick, not a hundred to catch up
  EXPECT_EQ(ticks.Due(), 1010 * kMs);
  EXPECT_FALSE(ticks.Ready(1004 * kMs));
}

}  // namespace
