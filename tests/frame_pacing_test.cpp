/*
 * Drives a FramePacing through scripted wakes and events and checks, after each one, what it
 * orders and which phase it is in. A PaceCase is a script of PaceSteps: Step turns an entry into a
 * call on the pacing object, and the test compares the outcome with what the entry expects. One
 * object lives through a whole script, so what a step should give depends on the steps before it
 * and their order matters. Each script starts with a new object and a Shown.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/gtk/rules/frame_pacing.hpp"

namespace {

// Which wake draws what on a layer surface's caption: each step a wake or event, the orders it
// gives and the phase after it.
using Phase = platform::gtk::FramePacing::Phase;
using Orders = platform::gtk::FramePacing::Orders;
struct PaceStep {
  enum What { Shown, Hidden, ClockFrame, Placed, Callback, Caption, Drawn, FrameOver } what;
  Orders orders;   // what it orders (for Caption: `tick` stands for "drawn now")
  Phase after;
};
struct PaceCase {
  const char* name;
  std::vector<PaceStep> steps;
};
// googletest finds this by argument-dependent lookup, so it has to stay in PaceCase's namespace;
// without it a failing case would be reported as the raw bytes of the struct.
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

// Hidden, Placed and Drawn hand back no orders here, so an empty Orders stands in for them and
// such a step really tests only the phase.
Orders Step(platform::gtk::FramePacing& pacing, PaceStep::What what) {
  switch (what) {
    case PaceStep::Shown: return pacing.Shown();
    case PaceStep::Hidden: pacing.Hidden(); return {};
    case PaceStep::ClockFrame: return pacing.ClockFrame();
    case PaceStep::Placed: pacing.Placed(); return {};
    case PaceStep::Callback: return pacing.CallbackCame();
    case PaceStep::Caption: return {.tick = pacing.Caption()};
    case PaceStep::Drawn: pacing.Drawn(); return {};
    case PaceStep::FrameOver: return pacing.FrameOver();
  }
  return {};
}

class Pacing : public testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, EachFrameComputesWhatItShows) {
  platform::gtk::FramePacing pacing;
  // The checks are EXPECTs, so a script runs on after a mismatch. As the state carries over, later
  // failures may only follow from the first one; its step number, counted from 0, finds it in the
  // table.
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const PaceStep& step = GetParam().steps[i];
    const Orders orders = Step(pacing, step.what);
    EXPECT_EQ(orders.tick, step.orders.tick) << "step " << i;
    EXPECT_EQ(orders.askClockFrame, step.orders.askClockFrame) << "step " << i;
    EXPECT_EQ(pacing.CurrentPhase(), step.after) << "step " << i;
  }
}

constexpr Orders kNothing{};
constexpr Orders kTick{.tick = true};
constexpr Orders kDrawNow{.tick = true};
constexpr Orders kAskClock{.askClockFrame = true};

// The phases carry the difference between scripts: in the second, Drawn at step 4 leads to
// Awaiting, so FrameOver at step 5 orders nothing; in the fourth, FrameOver comes at step 3 while
// still Asking, with nothing drawn, and has to ask for a clock frame. The names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Wakes, Pacing,
    testing::Values(
        PaceCase{"shown_the_first_frame_is_the_clocks_and_computes_the_caption_it_places",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::ClockFrame, kTick, Phase::Placing},
                  // Its caption waits for the bar's drawing, which places it.
                  {PaceStep::Caption, kNothing, Phase::Placing},
                  {PaceStep::FrameOver, kNothing, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting}}},
        PaceCase{"each_callback_takes_the_tick_and_its_caption_is_drawn_at_once",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Callback, kTick, Phase::Asking},
                  {PaceStep::Caption, kDrawNow, Phase::Asking},
                  {PaceStep::Drawn, kNothing, Phase::Awaiting},
                  {PaceStep::FrameOver, kNothing, Phase::Awaiting},
                  {PaceStep::Callback, kTick, Phase::Asking}}},
        PaceCase{"a_caption_between_callbacks_waits_for_the_next_which_computes_a_newer_one",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Caption, kNothing, Phase::Awaiting},
                  {PaceStep::ClockFrame, kNothing, Phase::Awaiting},
                  {PaceStep::Callback, kTick, Phase::Asking}}},
        PaceCase{"a_frame_that_drew_nothing_asks_the_clock_for_the_next",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Callback, kTick, Phase::Asking},
                  {PaceStep::FrameOver, kAskClock, Phase::Asking},
                  {PaceStep::ClockFrame, kTick, Phase::Asking},
                  {PaceStep::Caption, kDrawNow, Phase::Asking},
                  {PaceStep::Drawn, kNothing, Phase::Awaiting},
                  {PaceStep::FrameOver, kNothing, Phase::Awaiting}}},
        PaceCase{"a_new_size_placed_with_the_bar_awaits_its_own_callback",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Callback, kTick, Phase::Asking},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Caption, kNothing, Phase::Awaiting}}},
        PaceCase{"hidden_nothing_is_drawn_and_no_frame_takes_a_tick",
                 {{PaceStep::Shown, kAskClock, Phase::Placing},
                  {PaceStep::Placed, kNothing, Phase::Awaiting},
                  {PaceStep::Hidden, kNothing, Phase::Hidden},
                  {PaceStep::Callback, kNothing, Phase::Hidden},
                  {PaceStep::ClockFrame, kNothing, Phase::Hidden},
                  {PaceStep::Caption, kNothing, Phase::Hidden},
                  {PaceStep::Placed, kNothing, Phase::Hidden},
                  {PaceStep::Drawn, kNothing, Phase::Hidden},
                  {PaceStep::FrameOver, kNothing, Phase::Hidden},
                  {PaceStep::Shown, kAskClock, Phase::Placing}}}),
    [](const testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

}  // namespace
