#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gtk/rules/timer_ticks.hpp"

namespace {

using platform::gtk::TimerTicks;

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kSecond = 1000 * kMs;

struct Woken {
  std::vector<std::int64_t> ownWakes;  // ticks the timer's own wakes took
  int frameTicks = 0;
};

// A main loop over `length`: it sleeps until the timer's wake or the next of `frames`, whichever
// comes first, as GLib's poll does with the source's timeout; a frame takes the tick where it may.
Woken Loop(TimerTicks& ticks, std::int64_t length, const std::vector<std::int64_t>& frames) {
  Woken run;
  std::int64_t now = 0;
  std::size_t next = 0;
  while (now < length) {
    const std::int64_t byTimer = now + ticks.SleepMilliseconds(now) * kMs;
    const bool frame = next < frames.size() && frames[next] <= byTimer;
    now = frame ? frames[next++] : byTimer;
    if (now >= length) break;
    if (frame && ticks.FrameMayTick(now)) {
      ticks.Ticked(now);
      ++run.frameTicks;
    } else if (!frame && ticks.Ready(now)) {
      ticks.Ticked(now);
      run.ownWakes.push_back(now);
    }
  }
  return run;
}

// The main loop sleeps in whole milliseconds from when it goes to sleep: a wake comes at its time
// or less than a millisecond after it, never before.
void ExpectWakesAt(const std::vector<std::int64_t>& wakes, const std::vector<std::int64_t>& expected) {
  ASSERT_EQ(wakes.size(), expected.size());
  for (std::size_t i = 0; i < wakes.size(); ++i) {
    EXPECT_GE(wakes[i], expected[i]) << "wake " << i;
    EXPECT_LT(wakes[i], expected[i] + kMs) << "wake " << i;
  }
}

std::vector<std::int64_t> Frames(std::int64_t from, std::int64_t to, std::int64_t interval) {
  std::vector<std::int64_t> frames;
  for (std::int64_t at = from; at < to; at += interval) frames.push_back(at);
  return frames;
}

TEST(TimerTicks, FramesTakeEveryTickAndTheTimerNeverWakesOfItsOwn) {
  TimerTicks ticks(0);
  const Woken run = Loop(ticks, 10 * kSecond, Frames(16667, 10 * kSecond, 16667));
  EXPECT_EQ(run.frameTicks, 599);
  EXPECT_TRUE(run.ownWakes.empty());
}

TEST(TimerTicks, WithoutFramesItWakesOnlyForTheTitlesSecond) {
  TimerTicks ticks(0);
  const Woken run = Loop(ticks, 5 * kSecond + 1, {});
  ExpectWakesAt(run.ownWakes, {1 * kSecond, 2 * kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond});
}

TEST(TimerTicks, AMomentKeptIsTheTimersOwnWakeEvenBetweenFrames) {
  // The automatic close, 5201 ms after the start, with a frame every 16.7 ms.
  TimerTicks ticks(0);
  ticks.Keep(5201 * kMs);
  const Woken run = Loop(ticks, 6 * kSecond, Frames(16667, 6 * kSecond, 16667));
  ExpectWakesAt(run.ownWakes, {5201 * kMs});
  // Every other frame took its tick: only those from just before the moment to it are left to the wake.
  EXPECT_EQ(run.frameTicks, 359 - 1);
}

TEST(TimerTicks, FramesStoppedAtAnOutputSwitchedOffTheWakesAreTheSecondsAndTheMoment) {
  TimerTicks ticks(0);
  ticks.Keep(5201 * kMs);
  const Woken run = Loop(ticks, 7 * kSecond, Frames(16667, 2500 * kMs, 16667));
  // The last frame took its tick at 2483.4 ms; then a second after it, the moment, a second after that.
  ExpectWakesAt(run.ownWakes, {3483342, 4483342, 5201 * kMs, 6201 * kMs});
}

struct WakeCase {
  const char* name;
  std::int64_t now;
  bool frameMayTick;
  bool ready;
  int sleep;  // milliseconds
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class Wake : public testing::TestWithParam<WakeCase> {};

// Started at 0, last ticked at 100 ms, with a moment kept at 500 ms.
TEST_P(Wake, TheMomentIsTheWakesAndTheSleepNeverEndsBeforeIt) {
  TimerTicks ticks(0);
  ticks.Ticked(100 * kMs);
  ticks.Keep(500 * kMs);
  EXPECT_EQ(ticks.FrameMayTick(GetParam().now), GetParam().frameMayTick);
  EXPECT_EQ(ticks.Ready(GetParam().now), GetParam().ready);
  EXPECT_EQ(ticks.SleepMilliseconds(GetParam().now), GetParam().sleep);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Wake,
    testing::Values(WakeCase{"long_before", 200 * kMs, true, false, 300},
                    WakeCase{"a_part_of_a_millisecond_left_rounds_up", 499 * kMs + 400, false, false, 1},
                    WakeCase{"just_before_the_frame_leaves_it_to_the_wake", 498 * kMs + 1, false, false, 2},
                    WakeCase{"a_frame_further_off_takes_its_tick", 497 * kMs, true, false, 3},
                    WakeCase{"at_the_moment", 500 * kMs, false, true, 0},
                    WakeCase{"past_it", 700 * kMs, false, true, 0}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

TEST(TimerTicks, AMomentReachedByATickIsForgotten) {
  TimerTicks ticks(0);
  ticks.Keep(300 * kMs);
  ticks.Ticked(300 * kMs);
  EXPECT_TRUE(ticks.FrameMayTick(310 * kMs));
  EXPECT_EQ(ticks.Due(), 1300 * kMs);
}

}  // namespace
