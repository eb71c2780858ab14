/*
 * Checks the rules that decide where a small bar window stands, what its settings keep and when it
 * holds the keyboard, with no window or compositor running. Each table row is a short invented
 * history: its events become calls on a fresh rule object, and the orders given back, the phase
 * reached and the place stored are compared with the row. Times are passed in as numbers, so no
 * test waits for a deadline. The orders are not carried out here; where a window would react to
 * one, the row writes that reaction as its next event. Rows share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/gtk/rules/bar_keeper.hpp"
#include "platform/gtk/rules/keyboard_keeper.hpp"
#include "platform/gtk/rules/layer_placement.hpp"
#include "platform/gtk/rules/pointer_motion.hpp"

namespace platform::gtk {
// GoogleTest finds PrintTo through the namespace of its argument, so this and the next one must
// stand in platform::gtk, not in the unnamed namespace below. With it a failed comparison of
// kAsked reads "400,300 112 wide" instead of a dump of bytes.
void PrintTo(const Place& p, std::ostream* os) { *os << p.left << "," << p.top << " " << p.width << " wide"; }
// The flags print as 0 or 1. A field added to Orders has to be added here as well, or two orders
// that differ only in that field would fail a comparison while printing the same text.
void PrintTo(const BarKeeper::Orders& o, std::ostream* os) {
  *os << "{leaveStates " << o.leaveStates << ", askStored " << o.askStored << ", afterThisEvent " << o.afterThisEvent
      << ", sendSyntheticConfigure " << o.sendSyntheticConfigure << "}";
}
}  // namespace platform::gtk

namespace {

using platform::gtk::BarKeeper;
using platform::gtk::Grip;
using platform::gtk::Place;
using platform::gtk::WindowStates;
using platform::gtk::WindowSystem;
using Phase = BarKeeper::Phase;
using Orders = BarKeeper::Orders;

// Events use this height unless a row gives another, and NewKeeper tells it to the keeper, so a
// plain report is one at the bar's own height. Reports at 608, 720, 768 or 800 stand for a size
// the user did not choose, while the row with 50 expects a moderately taller window to count as
// ordinary.
constexpr int kBar = 22;  // the bar's own height
constexpr WindowStates kNormal{};
// One flag covers maximised, full screen and tiled alike, since the rows depend on the size being
// imposed and not on which state did it.
constexpr WindowStates kFullScreen{.sizeImposed = true};
constexpr WindowStates kMinimised{.minimised = true};

// One thing the window system or the program does, at a time in milliseconds.
struct Event {
  // Imposed: a report whose state says so; Left: the state changes from imposed to normal; Wake:
  // the form's timer for the keeper's deadline fires
  // Minimise: the state changes from normal to minimised
  // ImposedBefore: an imposed report the window system made before the latest ask, read after it
  enum Kind { Ask, Map, Unmap, Report, Imposed, ImposedBefore, Left, Minimise, Wake } kind;
  // Counted from the row's start, and ascending within a row. In the Transitions tables the event
  // must also come after the last one that Into plays for the phase, for example after 1010 for
  // PutBack.
  int ms;
  // Read for Ask, Map and the three kinds of report. Unmap, Left, Minimise and Wake carry no
  // place, so their rows leave it out.
  Place place{};
  // Read for the three kinds of report. Mapped takes a place and a time but no height, so the
  // height written in some Map rows does not reach the keeper.
  int height = kBar;
};

// The right edge is at 400 + 112 = 512. Rows that pull the left edge keep that sum: 380 + 132 and
// 452 + 60 are both 512.
constexpr Place kAsked{400, 300, 112};

// Each row of a table named by its own name.
constexpr auto ByName = [](const auto& info) { return std::string(info.param.name); };

// Plays the events on a keeper as the form does, and returns every order given.
std::vector<Orders> Play(BarKeeper& keeper, const std::vector<Event>& events) {
  // Holds the orders that ask for something, in the order given. An index here is therefore not an
  // event's index: eleven events may leave five entries, and a quiet sequence leaves an empty
  // vector.
  std::vector<Orders> given;
  for (const Event& e : events) {
    // The LL makes the multiplication long long before it is stored, so a late time cannot
    // overflow int. 730 ms becomes 730000 microseconds.
    const BarKeeper::Microseconds now = e.ms * 1000LL;
    // Made anew for each event, so that an Ask, Map or Unmap, which returns no orders, leaves it
    // empty and the check after the switch drops it instead of repeating the previous event's
    // orders.
    Orders orders;
    switch (e.kind) {
      case Event::Ask:
        keeper.Ask(e.place, now);
        break;
      case Event::Map:
        keeper.Mapped(e.place, now);
        break;
      case Event::Unmap:
        keeper.Unmapped();
        break;
      case Event::Report:
        orders = keeper.Reported(e.place, e.height, kNormal, now);
        break;
      case Event::Imposed:
        orders = keeper.Reported(e.place, e.height, kFullScreen, now);
        break;
      case Event::ImposedBefore:
        // The last argument tells the keeper that this report was made before its latest ask, so
        // it must not be taken as the answer to that ask. The two cases above leave the argument
        // at its default.
        orders = keeper.Reported(e.place, e.height, kFullScreen, now, false);
        break;
      case Event::Left:
        // The old state comes first and the new one second. Swapped, this would tell of entering
        // full screen instead of leaving it.
        orders = keeper.StateChanged(kFullScreen, kNormal, now);
        break;
      case Event::Minimise:
        orders = keeper.StateChanged(kNormal, kMinimised, now);
        break;
      case Event::Wake:
        // Called at whatever time the row says, with no look at Deadline() first. That lets rows
        // wake the keeper too early, as at 500 where the deadline is 730, or long after it has
        // settled, as at 9000.
        orders = keeper.Wake(now);
        break;
    }
    if (orders != Orders{}) given.push_back(orders);
  }
  return given;
}

// Gives the keeper its place and the bar's height but asks for nothing: each test plays the first
// Ask itself, so that its time is part of the history. X11 is the default because the whole
// sequences describe it; Transitions and LayerSurfaces pass their own system.
BarKeeper NewKeeper(WindowSystem system = WindowSystem::X11) {
  BarKeeper keeper(kAsked, system);
  keeper.SetBarHeight(kBar);
  return keeper;
}

// ---- whole sequences, as window systems were seen to answer (X11) ----

struct PlacementCase {
  // Becomes part of the test's name through ByName, so GoogleTest needs it to be made of letters,
  // digits and underscores and to be unique within its instantiation. The same name may appear
  // under another prefix, as "hidden" does.
  const char* name;
  std::vector<Event> events;
  Place stored;      // what the settings hold afterwards
  int putBacks = 0;  // how often the form is told to ask for the stored place again
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class; it binds the row type to the test. The rows turn on two spans
// that can be read from the tables: about 700 ms in which an ask may be answered, and about 150 ms
// after the bar appears where asked in which a compositor may still move it. Changes inside those
// spans are not stored as the user's, changes after them are.
class Placements : public testing::TestWithParam<PlacementCase> {};

// Take the row that goes full screen without a word. The report at 4000 with height 800 is put
// back, with an answer due by 4700. The one at 4100 falls inside that time and gives no order; the
// one at 5000 is past it and gives the second put-back. At 5100 the bar is itself again, the wake
// at 5700 settles it, and the move to 420 at 7000 is stored as the user's.
TEST_P(Placements, StoreOnlyWhatTheUserDid) {
  BarKeeper keeper = NewKeeper();
  const std::vector<Orders> given = Play(keeper, GetParam().events);
  // Compared once, after the last event. A place stored wrongly in between and then overwritten
  // would not show here, so a row that guards against storing has to end before the user's next
  // move or expect the asked place, as most of the "not the user's" rows do.
  EXPECT_EQ(keeper.Stored(), GetParam().stored);
  // Counts put-backs alone. An order that merely leaves a state or sends the form's own answer has
  // askStored false and is not counted, so rows whose wakes bring such answers still state just
  // the number of asks.
  EXPECT_EQ(std::count_if(given.begin(), given.end(), [](const Orders& o) { return o.askStored; }),
            GetParam().putBacks);
}

// The start as the program does it: asked at 0 ms, shown soon after.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Placements,
    testing::Values(
        PlacementCase{"shown_where_asked_and_left_alone",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 40, kAsked}},
                      kAsked},
        PlacementCase{"realisation_reports_0_0_before_the_map",
                      {{Event::Ask, 0, kAsked},
                       {Event::Report, 5, {0, 0, 112}},
                       {Event::Map, 30, kAsked},
                       {Event::Report, 2000, kAsked}},
                      kAsked},
        PlacementCase{"window_manager_places_it_itself_and_keeps_it_there",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, {10, 20, 112}},
                       {Event::Report, 200, {10, 20, 112}},
                       {Event::Report, 900, {10, 20, 112}},
                       {Event::Report, 3000, {10, 20, 112}}},
                      kAsked},
        PlacementCase{"window_manager_places_it_then_moves_it_where_asked_then_the_user_drags",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, {0, 0, 112}},
                       {Event::Report, 60, kAsked},
                       {Event::Report, 300, {450, 320, 112}}},
                      {450, 320, 112}},
        PlacementCase{"users_move_right_after_the_start",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 250, {420, 310, 112}}},
                      {420, 310, 112}},
        PlacementCase{"shown_where_asked_then_placed_by_the_compositor_a_frame_later",  // sway's X windows
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Report, 37, {560, 335, 112}},
                       {Event::Report, 2000, {560, 335, 112}}},
                      kAsked},
        PlacementCase{"users_move_after_the_window_manager_placed_it_elsewhere",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {10, 20, 112}}, {Event::Report, 1500, {60, 70, 112}}},
                      {60, 70, 112}},
        PlacementCase{"move_right_after_the_ctrl_h_reshow",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Report, 2000, {500, 350, 112}},
                       {Event::Unmap, 3000},
                       {Event::Ask, 11000, {500, 350, 112}},
                       {Event::Map, 11020, {500, 350, 112}},
                       {Event::Report, 11250, {520, 360, 112}}},
                      {520, 360, 112}},
        PlacementCase{"reports_while_hidden_are_not_the_users",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Unmap, 3000},
                       {Event::Report, 3010, {0, 0, 112}}},
                      kAsked},
        PlacementCase{"compositor_that_never_answers_then_the_user_moves",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, {100, 100, 112}},
                       {Event::Report, 500, {100, 100, 112}},
                       {Event::Report, 5000, {100, 100, 112}},
                       {Event::Report, 6000, {150, 120, 112}}},
                      {150, 120, 112}},
        PlacementCase{"wayland_tells_no_places",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, {0, 0, 112}},
                       {Event::Report, 900, {0, 0, 112}},
                       {Event::Report, 5000, {0, 0, 112}}},
                      kAsked},
        PlacementCase{"wayland_widened_by_an_edge_keeps_the_stored_place",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {0, 0, 112}}, {Event::Report, 5000, {0, 0, 150}}},
                      {400, 300, 150}},
        PlacementCase{"widened_by_the_right_edge",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 4000, {400, 300, 150}}},
                      {400, 300, 150}},
        PlacementCase{"widened_by_the_left_edge",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 4000, {380, 300, 132}}},
                      {380, 300, 132}},
        PlacementCase{"maximised_full_screen_or_tiled_as_the_state_says_is_put_back",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4100, kAsked}},
                      kAsked,
                      1},
        PlacementCase{"full_screen_without_a_word_and_left_a_column_is_put_back_until_the_bar_is_back",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Report, 4000, {0, 0, 1280}, 800},
                       {Event::Report, 4100, {400, 0, 112}, 800},
                       {Event::Report, 5000, {400, 0, 112}, 800},
                       {Event::Report, 5100, kAsked},
                       {Event::Wake, 5700},
                       {Event::Report, 7000, {420, 300, 112}}},
                      {420, 300, 112},
                      2},
        PlacementCase{"maximised_while_the_start_awaits_its_answer_is_put_back_at_once",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, {32, 32, 112}},
                       {Event::Report, 200, {32, 32, 1024}, 608},
                       {Event::Report, 300, {32, 32, 1024}, 608},
                       {Event::Report, 400, {32, 32, 112}}},
                      kAsked,
                      1},
        // fluxbox, maximised one way and then the other: out of the state, it first shows its own
        // width at the asked place, then the bar's, then restores its own after all.
        PlacementCase{"left_maximised_at_the_window_managers_width_is_put_back_once_more",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4005, {400, 300, 1024}},
                       {Event::Report, 4010, kAsked},
                       {Event::Report, 4020, {400, 300, 1024}},
                       {Event::Wake, 4700},
                       {Event::Report, 4710, kAsked},
                       {Event::Report, 9000, kAsked}},
                      kAsked,
                      2},
        // A late report of the window manager's own width, handled after the answer time but before
        // the look at the outcome, is part of that outcome: never stored, and put back.
        PlacementCase{"a_late_report_before_the_outcome_is_looked_at_is_not_the_users",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4010, kAsked},
                       {Event::Report, 4750, {400, 300, 1024}},
                       {Event::Wake, 4760},
                       {Event::Report, 4770, kAsked},
                       {Event::Wake, 5460},
                       {Event::Report, 9000, {400, 300, 150}}},
                      {400, 300, 150},
                      2},
        PlacementCase{"a_window_manager_that_insists_on_its_width_is_asked_once_more_and_no_more",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4010, {400, 300, 1024}},
                       {Event::Wake, 4700},
                       {Event::Report, 4710, {400, 300, 1024}},
                       {Event::Wake, 5400},
                       {Event::Wake, 6100},
                       {Event::Report, 9000, {400, 300, 1024}}},
                      kAsked,
                      2},
        PlacementCase{"out_of_full_screen_at_its_own_width_the_window_manager_is_answered",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Left, 4020},
                       {Event::Report, 4030, {400, 300, 1024}},
                       {Event::Report, 4040, kAsked},
                       {Event::Wake, 4720},
                       {Event::Report, 8000, {380, 300, 132}}},
                      {380, 300, 132},
                      2},
        PlacementCase{"back_at_its_width_when_the_answer_time_is_over_needs_nothing_more",
                      {{Event::Ask, 0, kAsked},
                       {Event::Map, 30, kAsked},
                       {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4010, kAsked},
                       {Event::Wake, 4700},
                       {Event::Report, 9000, {400, 300, 150}}},
                      {400, 300, 150},
                      1},
        PlacementCase{
            "a_compositors_minimum_height_is_no_imposed_size",
            {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked, 50}, {Event::Report, 4000, {300, 200, 150}, 50}},
            {300, 200, 150}},
        PlacementCase{"a_new_setting_is_stored_as_asked",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Ask, 5000, {10, 10, 200}}},
                      {10, 10, 200}}),
    ByName);

// cage's X server (as other wlroots compositors') holds the window maximised, drops the state when
// asked to leave it but keeps the size, and answers no ask: GTK would draw nothing more. The form
// answers each ask for it once an answer time has passed; the keeper puts the bar back once more,
// as it does where a window manager insists, and then asks no more.
TEST(AnAskLeftUnanswered, IsAnsweredByTheFormAndNotAskedForever) {
  BarKeeper keeper = NewKeeper();
  // The imposed report at 40 and the leaving at 50 each give a put-back. Nothing answers by 750,
  // so the form is told to answer, and its answer at 760 still shows 1280 by 720. The wake at 1460
  // therefore puts the bar back once more, the one at 2160 finds silence again and orders a second
  // answer, and the wakes at 2870 and 9000 must bring nothing.
  const std::vector<Orders> given = Play(keeper, {{Event::Ask, 0, kAsked},
                                                  {Event::Map, 30, {0, 0, 1280}, 720},
                                                  {Event::Imposed, 40, {0, 0, 1280}, 720},
                                                  {Event::Left, 50},  // the ask goes unanswered
                                                  {Event::Wake, 750},
                                                  {Event::Report, 760, {0, 0, 1280}, 720},  // the form's answer
                                                  {Event::Wake, 1460},
                                                  {Event::Wake, 2160},
                                                  {Event::Report, 2170, {0, 0, 1280}, 720},
                                                  {Event::Wake, 2870},
                                                  {Event::Wake, 9000}});
  const Orders putBack{.leaveStates = true, .askStored = true};
  // Leaving a state asks for the place after the current event, while the imposed report before it
  // and the wake at 1460 ask at once. The comparison below tells the two apart, so a change in the
  // timing of the ask fails here even if the number of asks stays right.
  const Orders putBackAfter{.leaveStates = true, .askStored = true, .afterThisEvent = true};
  const Orders answer{.sendSyntheticConfigure = true};
  // Compares the whole list, so both the order and the end matter: a sixth entry would mean that
  // the keeper goes on asking a window system that never gives in.
  EXPECT_EQ(given, (std::vector<Orders>{putBack, putBackAfter, answer, putBack, answer}));
  // Settled although the bar never got its size back. This is what ends the exchange, since a
  // settled keeper has no deadline and wants no further wake.
  EXPECT_EQ(keeper.CurrentPhase(), Phase::Settled);
  EXPECT_EQ(keeper.Stored(), kAsked);
}

// The state's change read first and the size's report after it, though cage made it before the
// put-back was asked: that report is no answer, and the form still answers.
TEST(AnAskLeftUnanswered, IsAnsweredThoughAReportMadeBeforeItIsReadAfterIt) {
  BarKeeper keeper = NewKeeper();
  // Leaving the state at 40 orders the put-back, whose answer is due by 740. The report read at 45
  // is marked as made before that ask. Taken for an answer, it would leave the wake at 740 with
  // nothing to order, and the list below would have one entry instead of two.
  const std::vector<Orders> given = Play(keeper, {{Event::Ask, 0, kAsked},
                                                  {Event::Map, 30, {0, 0, 1280}, 720},
                                                  {Event::Left, 40},
                                                  {Event::ImposedBefore, 45, {0, 0, 1280}, 720},
                                                  {Event::Wake, 740}});
  const Orders putBackAfter{.leaveStates = true, .askStored = true, .afterThisEvent = true};
  EXPECT_EQ(given, (std::vector<Orders>{putBackAfter, {.sendSyntheticConfigure = true}}));
  // Telling the form to answer does not end the phase. The outcome is judged later, after that
  // answer has been reported and another answer time has passed.
  EXPECT_EQ(keeper.CurrentPhase(), Phase::PutBack);
}

// The opposite case: the start, the put-back and the new setting are each followed by a report
// within 10 ms. The wakes at 180, 1700 and 3700 then find nothing missing, and the put-back
// ordered at 1000 stays the single order of the whole run. A needless synthetic answer would show
// as an extra entry.
TEST(AnAskLeftUnanswered, IsNotAnsweredWhereTheWindowManagerAnswers) {
  BarKeeper keeper = NewKeeper();
  const std::vector<Orders> given = Play(keeper, {{Event::Ask, 0, kAsked},
                                                  {Event::Map, 30, kAsked},
                                                  {Event::Report, 35, kAsked},
                                                  {Event::Wake, 180},
                                                  {Event::Imposed, 1000, {0, 0, 1024}, 768},
                                                  {Event::Report, 1010, kAsked},
                                                  {Event::Wake, 1700},
                                                  {Event::Ask, 3000, {10, 10, 200}},
                                                  {Event::Report, 3010, {10, 10, 200}},
                                                  {Event::Wake, 3700}});
  EXPECT_EQ(given, (std::vector<Orders>{{.leaveStates = true, .askStored = true}}));
  EXPECT_EQ(keeper.CurrentPhase(), Phase::Settled);
}

// ---- each phase's transitions ----

// How the keeper is brought into each phase: asked at 0 ms, then as follows. The window manager
// answers each ask with a report, but where it is awaited (AwaitingAnswer).
std::vector<Event> Into(Phase phase) {
  // There is no default case, so a compiler that warns about unhandled enumerators will point here
  // when a phase is added. The last event that starts a deadline fixes the times the tables can
  // use, noted beside each case.
  switch (phase) {
    case Phase::Hidden:
      return {{Event::Ask, 0, kAsked}};
    case Phase::AwaitingAnswer:
      // Shown at 10,20 instead of 400,300, so the ask counts as unanswered. The answer time runs
      // from the map: 30 + 700 = 730.
      return {{Event::Ask, 0, kAsked}, {Event::Map, 30, {10, 20, 112}}};  // until 730
    case Phase::BeingPlaced:                                              // until 180
      // Shown where asked, so just the short placing time runs, 30 + 150 = 180. The report at 35
      // confirms the place without ending the phase early.
      return {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 35, kAsked}};
    case Phase::PutBack:  // until 1700
      // Passes through Settled first, by the wake at 180, so that the imposed size at 1000 starts
      // a fresh put-back with its answer due by 1000 + 700 = 1700. The report at 1010 is the
      // window manager's answer; without it the wake at 1700 would have to order a synthetic one,
      // and the row that expects a quiet return to Settled would fail.
      return {{Event::Ask, 0, kAsked},
              {Event::Map, 30, kAsked},
              {Event::Report, 35, kAsked},
              {Event::Wake, 180},
              {Event::Imposed, 1000, {0, 0, 1024}, 768},
              {Event::Report, 1010, kAsked}};
    case Phase::Settled:
      return {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 35, kAsked}, {Event::Wake, 180}};
    case Phase::Dragged:
      // Leads to the empty list below. A Transition row starting from Dragged would thus play
      // nothing and stop at the assertion on its starting phase; drags are driven through
      // LayerSurfaces instead.
      break;  // a layer surface's, below
  }
  return {};
}

// Also stands for an empty result from Play, which drops orders equal to this one.
constexpr Orders kNone{};
constexpr Orders kPutBack{.leaveStates = true, .askStored = true};
constexpr Orders kPutBackAfter{.leaveStates = true, .askStored = true, .afterThisEvent = true};
// For Wayland while a state is still imposed: leave the state now, but do not ask for the size
// yet. The ask comes with the later event that reports the state gone, for which the Wayland row
// expects kPutBackAfter.
constexpr Orders kLeaveAfter{.leaveStates = true, .afterThisEvent = true};
// For a minimised bar: bring it back without asking for a place, since minimising changed neither
// its place nor its width.
constexpr Orders kLeave{.leaveStates = true};
constexpr Orders kAnswer{.sendSyntheticConfigure = true};

struct Transition {
  const char* name;
  Phase from;
  // The one event under test. Its time against the phase's deadline often decides the result: in
  // BeingPlaced a move at 60 is the compositor's, and one at 250, past 180, is the user's.
  Event event;
  Phase to;
  Orders orders;
  // The default says that the event must not change the settings. A row names another place when
  // the event is the user's own move or a new ask.
  Place stored = kAsked;
  // Into's events are played on this system as well, so a row for another system needs the same
  // events to lead into its starting phase there.
  WindowSystem system = WindowSystem::X11;
};
void PrintTo(const Transition& t, std::ostream* os) { *os << t.name; }

class Transitions : public testing::TestWithParam<Transition> {};

TEST_P(Transitions, GoWhereTheyShouldAndOrderWhatTheyShould) {
  const Transition& t = GetParam();
  BarKeeper keeper = NewKeeper(t.system);
  Play(keeper, Into(t.from));
  // Stops the test if the way into the phase no longer works. Otherwise every check below would
  // describe a transition from some other phase and mislead.
  ASSERT_EQ(keeper.CurrentPhase(), t.from) << "the way into the phase";
  const std::vector<Orders> given = Play(keeper, {t.event});
  EXPECT_EQ(keeper.CurrentPhase(), t.to);
  // A single event gives at most one entry, so front() is its order, and an empty list means that
  // nothing was ordered.
  EXPECT_EQ(given.empty() ? kNone : given.front(), t.orders);
  EXPECT_EQ(keeper.Stored(), t.stored);
  const bool timed = t.to == Phase::AwaitingAnswer || t.to == Phase::BeingPlaced || t.to == Phase::PutBack;
  // Checks both directions. A timed phase without a deadline would wait for ever, because no wake
  // would come to judge its outcome, and an untimed phase with one would wake the form for
  // nothing.
  EXPECT_EQ(keeper.Deadline() != BarKeeper::kNever, timed) << "a timed phase, and only such, wants waking";
}

// While hidden, no report reaches the settings and an imposed size gives no order, but leaving
// full screen does order a put-back even here. Being shown chooses the next phase: at 400,300 as
// asked it is BeingPlaced, at 10,20 it is AwaitingAnswer. An ask made while hidden changes the
// stored place at once and leaves the phase alone.
INSTANTIATE_TEST_SUITE_P(
    Hidden, Transitions,
    testing::Values(
        Transition{
            "a_report_is_the_programs_own", Phase::Hidden, {Event::Report, 100, {0, 0, 112}}, Phase::Hidden, kNone},
        Transition{"an_imposed_size_is_undone_once_shown",
                   Phase::Hidden,
                   {Event::Imposed, 100, {0, 0, 1024}, 768},
                   Phase::Hidden,
                   kNone},
        Transition{"shown_where_asked", Phase::Hidden, {Event::Map, 100, kAsked}, Phase::BeingPlaced, kNone},
        Transition{"shown_elsewhere", Phase::Hidden, {Event::Map, 100, {10, 20, 112}}, Phase::AwaitingAnswer, kNone},
        Transition{
            "asked_for_a_new_place", Phase::Hidden, {Event::Ask, 100, {1, 2, 300}}, Phase::Hidden, kNone, {1, 2, 300}},
        Transition{"out_of_full_screen", Phase::Hidden, {Event::Left, 100}, Phase::Hidden, kPutBackAfter}),
    ByName);

// The answer time ends at 730, and the end itself counts: a wake at 500 does nothing, one at
// exactly 730 orders the form's answer. The report at 800 arrives without a wake before it, so the
// keeper has to compare the time itself to see that 50,60 is the user's. At 100 the same place is
// taken for the window manager's and not stored.
INSTANTIATE_TEST_SUITE_P(
    AwaitingAnswer, Transitions,
    testing::Values(
        Transition{"answered_where_asked", Phase::AwaitingAnswer, {Event::Report, 100, kAsked}, Phase::Settled, kNone},
        Transition{"placed_by_the_window_manager",
                   Phase::AwaitingAnswer,
                   {Event::Report, 100, {50, 60, 112}},
                   Phase::AwaitingAnswer,
                   kNone},
        Transition{"woken_early", Phase::AwaitingAnswer, {Event::Wake, 500}, Phase::AwaitingAnswer, kNone},
        // The form answers for the window manager, and the answer is part of this phase's outcome.
        Transition{"no_answer_in_time", Phase::AwaitingAnswer, {Event::Wake, 730}, Phase::AwaitingAnswer, kAnswer},
        Transition{"a_change_after_the_deadline_is_the_users",
                   Phase::AwaitingAnswer,
                   {Event::Report, 800, {50, 60, 112}},
                   Phase::Settled,
                   kNone,
                   {50, 60, 112}},
        Transition{"an_imposed_size",
                   Phase::AwaitingAnswer,
                   {Event::Imposed, 100, {0, 0, 1024}, 768},
                   Phase::PutBack,
                   kPutBack},
        Transition{"hidden", Phase::AwaitingAnswer, {Event::Unmap, 100}, Phase::Hidden, kNone}),
    ByName);

// The placing time ends at 180. A move at 60 is ignored for the settings, and one at 250 is stored
// although no wake came in between. Minimising inside the time orders the bar's return but leaves
// the phase, and so its deadline, running.
INSTANTIATE_TEST_SUITE_P(
    BeingPlaced, Transitions,
    testing::Values(
        Transition{"placed_by_the_compositor_a_frame_later",
                   Phase::BeingPlaced,
                   {Event::Report, 60, {560, 335, 112}},
                   Phase::BeingPlaced,
                   kNone},
        Transition{"placing_time_over", Phase::BeingPlaced, {Event::Wake, 180}, Phase::Settled, kNone},
        Transition{"a_move_after_the_placing_time_is_the_users",
                   Phase::BeingPlaced,
                   {Event::Report, 250, {420, 310, 112}},
                   Phase::Settled,
                   kNone,
                   {420, 310, 112}},
        Transition{
            "an_imposed_size", Phase::BeingPlaced, {Event::Imposed, 60, {0, 0, 1024}, 768}, Phase::PutBack, kPutBack},
        Transition{"minimised", Phase::BeingPlaced, {Event::Minimise, 60}, Phase::BeingPlaced, kLeave}),
    ByName);

// Lateness means something else here than in AwaitingAnswer. The report at 1750 is past the
// deadline of 1700, yet its width of 1024 is part of the put-back's outcome and is put back, not
// stored. Within the time a repeated imposed size brings no second order, so the two sides do not
// chase each other.
INSTANTIATE_TEST_SUITE_P(
    PutBack, Transitions,
    testing::Values(
        Transition{"imposed_again_within_the_answer_time_is_not_pestered",
                   Phase::PutBack,
                   {Event::Imposed, 1100, {0, 0, 1024}, 768},
                   Phase::PutBack,
                   kNone},
        Transition{"the_window_managers_width_is_never_the_users",
                   Phase::PutBack,
                   {Event::Report, 1100, {400, 300, 1024}},
                   Phase::PutBack,
                   kNone},
        Transition{"back_at_its_width_when_looked_at", Phase::PutBack, {Event::Wake, 1700}, Phase::Settled, kNone},
        Transition{"a_late_report_at_another_width_is_put_back",
                   Phase::PutBack,
                   {Event::Report, 1750, {400, 300, 1024}},
                   Phase::PutBack,
                   kPutBack},
        Transition{"out_of_full_screen", Phase::PutBack, {Event::Left, 1100}, Phase::PutBack, kPutBackAfter},
        Transition{"hidden", Phase::PutBack, {Event::Unmap, 1100}, Phase::Hidden, kNone}),
    ByName);

// The one phase from which a plain change goes straight into the settings. A new ask is stored at
// once and still has to be answered. Without a state flag a report of height 800 gives itself away
// by its height, as the bar is 22 high. The Wayland rows differ from the X11 ones in when the size
// is asked for, not in the phase they reach.
INSTANTIATE_TEST_SUITE_P(
    Settled, Transitions,
    testing::Values(
        Transition{"moved_by_the_user",
                   Phase::Settled,
                   {Event::Report, 3000, {60, 70, 112}},
                   Phase::Settled,
                   kNone,
                   {60, 70, 112}},
        Transition{"full_screen", Phase::Settled, {Event::Imposed, 3000, {0, 0, 1024}, 768}, Phase::PutBack, kPutBack},
        Transition{"made_tall_without_a_word",
                   Phase::Settled,
                   {Event::Report, 3000, {0, 0, 1280}, 800},
                   Phase::PutBack,
                   kPutBack},
        Transition{"minimised", Phase::Settled, {Event::Minimise, 3000}, Phase::Settled, kLeave},
        Transition{"out_of_full_screen", Phase::Settled, {Event::Left, 3000}, Phase::PutBack, kPutBackAfter},
        Transition{"asked_for_a_new_place",
                   Phase::Settled,
                   {Event::Ask, 3000, {10, 10, 200}},
                   Phase::AwaitingAnswer,
                   kNone,
                   {10, 10, 200}},
        Transition{"hidden_by_ctrl_h", Phase::Settled, {Event::Unmap, 3000}, Phase::Hidden, kNone},
        // GTK on Wayland drops a size asked while the compositor imposes a state, and may apply the
        // compositor's own after one asked within the event.
        Transition{"full_screen_on_wayland_asks_the_size_once_out_of_it",
                   Phase::Settled,
                   {Event::Imposed, 3000, {0, 0, 1024}, 768},
                   Phase::PutBack,
                   kLeaveAfter,
                   kAsked,
                   WindowSystem::WaylandToplevel},
        Transition{"made_tall_without_a_word_on_wayland",
                   Phase::Settled,
                   {Event::Report, 3000, {0, 0, 1280}, 800},
                   Phase::PutBack,
                   kPutBackAfter,
                   kAsked,
                   WindowSystem::WaylandToplevel},
        Transition{"out_of_full_screen_on_wayland",
                   Phase::Settled,
                   {Event::Left, 3000},
                   Phase::PutBack,
                   kPutBackAfter,
                   kAsked,
                   WindowSystem::WaylandToplevel}),
    ByName);

// ---- a layer surface ----

using platform::gtk::Area;
using platform::gtk::LayerPlacement;
using platform::gtk::OnOutputs;

// Place and outputs share one coordinate system, while the expected result gives an output's index
// and margins from that output's corner. Its last value is true where the place is used as it is
// and false where it had to be moved or its width changed.
struct OutputsCase {
  const char* name;
  Place place;
  // The order matters: the first output is the one used when the place lies on none. An empty list
  // stands for outputs not known yet, in which case the place is taken as given, with its width
  // held between 1 and 7680.
  std::vector<Area> outputs;
  LayerPlacement expected;
};
void PrintTo(const OutputsCase& c, std::ostream* os) { *os << c.name; }

class LayerOutputs : public testing::TestWithParam<OutputsCase> {};

// For 1500,100 the second output starts at 1280, so the left margin is 1500 - 1280 = 220 on output
// 1. For 3500,100 no output holds the corner, so the bar comes in on the first, at 1280 - 160 =
// 1120, and keeps its top of 100. At 1200 the bar hangs over the first output's edge but its
// corner is on it, and it is left there.
TEST_P(LayerOutputs, ShowThePlaceOnItsOutputOrVisiblyOnTheFirst) {
  EXPECT_EQ(OnOutputs(GetParam().place, kBar, GetParam().outputs), GetParam().expected);
}

// Side by side, the second one taller: x from 1280 to 3200 belongs to it, and so do the heights
// from 720 to 1080, which the first output does not have. A top of 900 is therefore on an output
// at x 1300.
const std::vector<Area> kTwoOutputs{{0, 0, 1280, 720}, {1280, 0, 1920, 1080}};

// The rows with 2147483647 and its negative counterpart check the arithmetic as well as the rule:
// 2147483647 + 160 does not fit in 32 signed bits, and a sum that wrapped round would look like a
// place on the left. Too wide a bar is cut to its output's width, 1280 or 1920, and a width of
// zero or below becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Places, LayerOutputs,
    testing::Values(
        OutputsCase{"on_the_first", {200, 150, 160}, kTwoOutputs, {0, 200, 150, 160, true}},
        OutputsCase{
            "on_the_second_its_margins_from_its_corner", {1500, 100, 160}, kTwoOutputs, {1, 220, 100, 160, true}},
        OutputsCase{"below_the_first_on_the_taller_second", {1300, 900, 160}, kTwoOutputs, {1, 20, 900, 160, true}},
        OutputsCase{"partly_off_its_output_is_kept_as_it_is", {1200, 100, 160}, kTwoOutputs, {0, 1200, 100, 160, true}},
        OutputsCase{"right_of_every_output_comes_in_on_the_first",
                    {3500, 100, 160},
                    kTwoOutputs,
                    {0, 1280 - 160, 100, 160, false}},
        OutputsCase{"left_of_and_above_every_output", {-400, -50, 160}, kTwoOutputs, {0, 0, 0, 160, false}},
        OutputsCase{"below_the_first_where_the_second_is_shorter",
                    {100, 1000, 160},
                    {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
                    {0, 100, 1000, 160, true}},
        OutputsCase{"in_the_gap_beside_a_shorter_output",
                    {1300, 800, 160},
                    {{0, 0, 1280, 720}, {1280, 0, 1920, 720}},
                    {0, 1120, 720 - kBar, 160, false}},
        OutputsCase{"no_outputs_known_yet", {200, 150, 160}, {}, {0, 200, 150, 160, true}},
        // Widths and places a settings file may hold: shown, never a surface too wide to draw.
        OutputsCase{"wider_than_its_output", {200, 150, 40000}, kTwoOutputs, {0, 200, 150, 1280, false}},
        OutputsCase{"the_widest_number_on_the_second", {1300, 10, 2147483647}, kTwoOutputs, {1, 20, 10, 1920, false}},
        OutputsCase{"wider_than_any_output_known", {200, 150, 100000}, {}, {0, 200, 150, 7680, false}},
        OutputsCase{"no_width", {200, 150, 0}, kTwoOutputs, {0, 200, 150, 1, false}},
        OutputsCase{"a_negative_width", {200, 150, -2147483647 - 1}, kTwoOutputs, {0, 200, 150, 1, false}},
        OutputsCase{"the_farthest_places_there_are",
                    {2147483647, -2147483647 - 1, 160},
                    kTwoOutputs,
                    {0, 1280 - 160, 0, 160, false}},
        OutputsCase{"the_farthest_places_the_other_way",
                    {-2147483647 - 1, 2147483647, 2147483647},
                    kTwoOutputs,
                    {0, 0, 720 - kBar, 1280, false}}),
    ByName);

// One thing the compositor, the program or the user does to a layer surface.
struct LayerEvent {
  enum Kind { Map, Unmap, Shown, Press, Travel, Release, Imposed } kind;
  // Map hands it to the keeper too, and after a Shown event the rows repeat the same place there.
  Place place{};          // Shown: where the compositor shows it
  Grip grip{};            // Press
  // A travel is the total since the press, not the step since the previous Travel. In a row with
  // travels of 10 and then 30.6 the bar ends at 400 + 30.6, rounded to 431, and not at 441.
  double dx = 0, dy = 0;  // Travel: the pointer's since the press; Press: where it is pressed, from the bar's corner
};

struct LayerCase {
  const char* name;
  std::vector<LayerEvent> events;
  Phase phase;
  Place stored;
  // Lists the places the drags returned, in order. A travel that asks for nothing leaves no entry,
  // so this also proves that a tiny or ignored travel caused no request.
  std::vector<Place> asked;  // where the drags asked the surface to go
  // One output by default. Rows that cross from one output to another put kTwoOutputs here.
  std::vector<Area> outputs = {{0, 0, 1280, 720}};
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class LayerSurfaces : public testing::TestWithParam<LayerCase> {};

TEST_P(LayerSurfaces, FollowTheUsersHandAndNothingElse) {
  BarKeeper keeper = NewKeeper(WindowSystem::LayerSurface);
  // Keeps a drag of an edge from shrinking the bar away. Pulling the left edge right by 100 would
  // leave 112 - 100 = 12; the width stops at 60 and the right edge stays at 512, so the left ends
  // at 452.
  keeper.SetNarrowest(60);
  keeper.Ask(kAsked, 0);
  keeper.LayerShownAt(kAsked);
  keeper.SetBarHeight(kBar);
  // Where the surface stands before the first drag has asked for anything. It follows the Shown
  // events, so that a press on a bar shown away from its stored place counts from where the user
  // sees it.
  Place shownFirst = kAsked;
  std::vector<Place> asked;
  for (const LayerEvent& e : GetParam().events) {
    switch (e.kind) {
      case LayerEvent::Map:
        // 30000 microseconds, the 30 ms at which the other tables map the bar as well.
        keeper.Mapped(e.place, 30000);
        break;
      case LayerEvent::Unmap:
        keeper.Unmapped();
        break;
      case LayerEvent::Shown:
        keeper.LayerShownAt(e.place);
        shownFirst = e.place;
        break;
      case LayerEvent::Press: {
        // The surface stands where the last drag put it, or where it was first shown. The press is
        // then given in the outputs' coordinates: pressed at 50,10 on a bar at 400,300 it is
        // 450,310. After a travel of 100 the bar is at 500, and a second press at the same spot is
        // 550,310.
        const Place at = asked.empty() ? shownFirst : asked.back();
        keeper.BeginDrag(e.grip, at.left + e.dx, at.top + e.dy, GetParam().outputs);
        break;
      }
      case LayerEvent::Travel:
        // The result is empty when the bar would not change, as for a travel of 0.4 and 0.3 that
        // rounds to nothing, and when no drag is under way, as after an Unmap or a press while
        // hidden.
        if (const auto to = keeper.DragBy(e.dx, e.dy)) {
          asked.push_back(*to);
          keeper.LayerShownAt(*to);  // as the form asks it at once
        }
        break;
      case LayerEvent::Release:
        keeper.EndDrag();
        break;
      case LayerEvent::Imposed:
        EXPECT_EQ(keeper.Reported({0, 0, 1280}, 720, kFullScreen, 40000), Orders{}) << "nothing to undo";
        break;
    }
  }
  EXPECT_EQ(keeper.CurrentPhase(), GetParam().phase);
  // The row that ends still Dragged expects the width of 60 in the settings already, so the place
  // is stored with each travel that changes it and does not wait for the release.
  EXPECT_EQ(keeper.Stored(), GetParam().stored);
  EXPECT_EQ(asked, GetParam().asked);
  EXPECT_EQ(keeper.Deadline(), BarKeeper::kNever) << "nothing awaited: the surface is where it is asked";
}

// Shown exactly where asked; for a layer surface this leads straight to Settled, without the timed
// phases of the other window systems.
constexpr LayerEvent kMap{LayerEvent::Map, kAsked};

INSTANTIATE_TEST_SUITE_P(
    Drags, LayerSurfaces,
    testing::Values(
        LayerCase{"shown_where_asked_at_once", {kMap}, Phase::Settled, kAsked, {}},
        LayerCase{"a_full_screen_report_changes_nothing", {kMap, {LayerEvent::Imposed}}, Phase::Settled, kAsked, {}},
        LayerCase{"moved_by_the_middle",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle},
                   {LayerEvent::Travel, {}, {}, 10, 5},
                   {LayerEvent::Travel, {}, {}, 30.6, 40.2},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {431, 340, 112},
                  {{410, 305, 112}, {431, 340, 112}}},
        // Places told in fractions of a pixel (sway 1.10): a hair short of a pixel is that pixel.
        LayerCase{"moved_to_the_nearest_pixel",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle},
                   {LayerEvent::Travel, {}, {}, 29.996, 39.996},
                   {LayerEvent::Travel, {}, {}, -29.996, -0.5001},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {370, 299, 112},
                  {{430, 340, 112}, {370, 299, 112}}},
        LayerCase{"a_travel_that_ends_where_it_is_asks_nothing",
                  {kMap, {LayerEvent::Press, {}, Grip::Middle}, {LayerEvent::Travel, {}, {}, 0.4, 0.3}},
                  Phase::Dragged,
                  kAsked,
                  {}},
        LayerCase{"widened_by_the_right_edge",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::RightEdge},
                   {LayerEvent::Travel, {}, {}, 40, 15},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {400, 300, 152},
                  {{400, 300, 152}}},
        LayerCase{"widened_by_the_left_edge_the_right_stays",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::LeftEdge},
                   {LayerEvent::Travel, {}, {}, -20, 0},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {380, 300, 132},
                  {{380, 300, 132}}},
        LayerCase{"never_narrower_than_its_close_box_and_a_little_title",
                  {kMap, {LayerEvent::Press, {}, Grip::LeftEdge}, {LayerEvent::Travel, {}, {}, 100, 0}},
                  Phase::Dragged,
                  {452, 300, 60},
                  {{452, 300, 60}}},
        LayerCase{"hidden_by_ctrl_h_while_dragged",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle},
                   {LayerEvent::Travel, {}, {}, 10, 10},
                   {LayerEvent::Unmap},
                   {LayerEvent::Travel, {}, {}, 50, 50}},
                  Phase::Hidden,
                  {410, 310, 112},
                  {{410, 310, 112}}},
        // The surface made anew on another output mid-drag, the release may reach no surface: the
        // next press ends that drag where it is and begins another from there.
        LayerCase{"a_press_while_dragged_ends_the_drag_whose_release_was_lost",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle, 50, 10},
                   {LayerEvent::Travel, {}, {}, 100, 0},
                   {LayerEvent::Press, {}, Grip::Middle, 50, 10},
                   {LayerEvent::Travel, {}, {}, 0, 20},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {500, 320, 112},
                  {{500, 300, 112}, {500, 320, 112}}},
        LayerCase{"a_press_while_hidden_is_no_drag",
                  {{LayerEvent::Press, {}, Grip::Middle}, {LayerEvent::Travel, {}, {}, 10, 10}},
                  Phase::Hidden,
                  kAsked,
                  {}},
        // Shown elsewhere than stored (its output is gone): kept until the user moves it, then the
        // user's place counts from where it was shown.
        LayerCase{"shown_on_the_first_output_is_not_stored_until_moved",
                  {{LayerEvent::Shown, {1120, 300, 112}}, {LayerEvent::Map, {1120, 300, 112}}},
                  Phase::Settled,
                  kAsked,
                  {}},
        LayerCase{"moved_from_where_it_was_shown",
                  {{LayerEvent::Shown, {1120, 300, 112}},
                   {LayerEvent::Map, {1120, 300, 112}},
                   {LayerEvent::Press, {}, Grip::Middle},
                   {LayerEvent::Travel, {}, {}, -100, 0},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {1020, 300, 112},
                  {{1020, 300, 112}}},
        // Beyond its output's edges: held wholly on the output that holds the pointer, or where
        // none does, on the one it is on; what is stored is what is shown.
        LayerCase{"dragged_down_past_its_output_stays_on_it",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle, 50, 10},
                   {LayerEvent::Travel, {}, {}, 0, 800},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {400, 720 - kBar, 112},
                  {{400, 720 - kBar, 112}}},
        LayerCase{"dragged_onto_the_second_output_follows_the_pointer_there",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle, 50, 10},
                   {LayerEvent::Travel, {}, {}, 700, 0},
                   {LayerEvent::Travel, {}, {}, 900, 400},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {1300, 700, 112},
                  {{1100, 300, 112}, {1300, 700, 112}},
                  kTwoOutputs},
        LayerCase{"held_whole_on_the_second_as_its_pointer_crosses",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::Middle, 100, 10},
                   {LayerEvent::Travel, {}, {}, 800, 0},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {1280, 300, 112},
                  {{1280, 300, 112}},
                  kTwoOutputs},
        LayerCase{"widened_past_its_output_is_as_wide_as_it",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::RightEdge, 110, 10},
                   {LayerEvent::Travel, {}, {}, 2000, 0},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {400, 300, 880},
                  {{400, 300, 880}}},
        LayerCase{"widened_leftwards_past_its_output",
                  {kMap,
                   {LayerEvent::Press, {}, Grip::LeftEdge, 1, 10},
                   {LayerEvent::Travel, {}, {}, -600, 0},
                   {LayerEvent::Release}},
                  Phase::Settled,
                  {0, 300, 512},
                  {{0, 300, 512}}}),
    ByName);

// ---- the pointer's travel during a drag of a layer surface ----

namespace pointer_travel {

using platform::gtk::PointerMotion;

// One thing the compositor or the program does during a drag.
struct Step {
  enum Kind { Travel, Ask, Commit, Sync, Release } kind;
  double x = 0, y = 0;  // Travel: by how much; Sync, Release: the pointer's latest place on the surface
  Place place{};        // Ask: where the surface is asked to be
};

// The two numbers at the end are the expected travel since the press. The first pair is where the
// pointer already is when the press is handled: at 80,50 against a press at 50,10 the drag begins
// with a travel of 30,40.
struct TravelCase {
  const char* name;
  double nowX, nowY;  // the pointer's place on the surface by the time the press is handled
  std::vector<Step> steps;
  double dx, dy;
};
void PrintTo(const TravelCase& c, std::ostream* os) { *os << c.name; }

class Travels : public testing::TestWithParam<TravelCase> {};

// Pressed at (50, 10) of a surface at 200, 150.
TEST_P(Travels, AreMeasuredFromWhereTheSurfaceWasWhenTold) {
  PointerMotion travel;
  // The press fixes the origin at 200 + 50 across and 150 + 10 down. Later places on the surface
  // are turned into travel by adding where the surface was when they were told and taking this
  // origin away.
  travel.Pressed(50, 10, GetParam().nowX, GetParam().nowY, {200, 150, 160});
  for (const Step& s : GetParam().steps) {
    switch (s.kind) {
      case Step::Travel:
        travel.RelativeMotion(s.x, s.y);
        break;
      case Step::Ask:
        travel.Asked(s.place);
        break;
      case Step::Commit:
        travel.Committed();
        break;
      case Step::Sync:
        // Answers the oldest commit still unanswered. Two commits followed by two syncs are
        // matched in that order, so each answer finds the surface moved by its own commit and not
        // by a later one.
        travel.SyncDone(s.x, s.y);
        break;
      case Step::Release:
        travel.Released(s.x, s.y);
        break;
    }
  }
  // An exact comparison of doubles is fine here, because the rows use small whole numbers, whose
  // sums a double holds without rounding.
  EXPECT_EQ(travel.Dx(), GetParam().dx);
  EXPECT_EQ(travel.Dy(), GetParam().dy);
}

// A place told with an answer counts from where the answer before it found the surface. With the
// bar moved from 200 to 210, the 65 told with the move's own answer is still from 200: 200 + 65 -
// 250 = 15. The 58 told with the next answer is from 210: 210 + 58 - 250 = 18. Measured from the
// asked place too early, the bar would jump by each of its own moves. Once relative travel has
// been told, places no longer count.
INSTANTIATE_TEST_SUITE_P(
    Drags, Travels,
    testing::Values(
        TravelCase{"nothing_told", 50, 10, {}, 0, 0},
        TravelCase{"read_late_the_moves_after_the_press_count_at_once", 80, 50, {}, 30, 40},
        TravelCase{"a_place_on_the_unmoved_surface", 50, 10, {{Step::Commit}, {Step::Sync, 60, 25}}, 10, 15},
        // Asked 10 to the right: a place told before the compositor took the move is from the old
        // place, one told after it from the new.
        TravelCase{"told_before_the_move_was_taken",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Sync, 65, 10}},
                   15,
                   0},
        TravelCase{"told_after_the_move_was_taken",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Sync, 65, 10},
                    {Step::Commit},
                    {Step::Sync, 58, 10}},
                   18,
                   0},
        TravelCase{"a_place_unchanged_since_the_last_answer_was_told_before_it",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Commit},
                    {Step::Sync, 60, 10}},
                   10,
                   0},
        TravelCase{"answers_find_the_moves_in_the_order_committed",
                   50,
                   10,
                   {{Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Ask, 0, 0, {220, 150, 160}},
                    {Step::Commit},
                    {Step::Sync, 51, 10},
                    {Step::Sync, 52, 10},
                    {Step::Commit},
                    {Step::Sync, 53, 10}},
                   23,
                   0},
        // A busy program reads the release before the answers to its latest commits: the place
        // then was told where the latest answer found the surface, not where it was asked to be.
        TravelCase{"released_before_the_answers_came",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Release, 80, 30}},
                   30,
                   20},
        TravelCase{"released_after_the_answer_that_found_the_move",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Release, 70, 10}},
                   30,
                   0},
        TravelCase{"released_where_the_latest_answer_read_it",
                   50,
                   10,
                   {{Step::Commit},
                    {Step::Sync, 60, 10},
                    {Step::Ask, 0, 0, {210, 150, 160}},
                    {Step::Commit},
                    {Step::Release, 60, 10}},
                   10,
                   0},
        TravelCase{"released_with_travel_told", 50, 10, {{Step::Travel, 5, 5}, {Step::Release, 90, 90}}, 5, 5},
        TravelCase{"travel_told_is_all_that_counts",
                   55,
                   10,
                   {{Step::Travel, 3, 4}, {Step::Commit}, {Step::Sync, 90, 90}, {Step::Travel, 1, 0}},
                   9,
                   4}),
    ByName);

}  // namespace pointer_travel

// ---- who has the keyboard on a layer surface ----

namespace keyboard {

using platform::gtk::KeyboardKeeper;
using Mode = KeyboardKeeper::Mode;
using KeyOrders = KeyboardKeeper::Orders;

// CameWithAFinger: the keyboard came with a finger on the bar whose touch is not yet handled.
// Moment: the moment after a give-back has come (the keeper asked to look again); HeldMoment: so,
// with a drag under way.
enum Happening { In, Press, Out, Came, CameWithAFinger, Went, Hide, Down, Up, Moment, HeldMoment };

struct KeyboardCase {
  const char* name;
  bool onDemand;  // the protocol's version 4
  std::vector<Happening> happenings;
  // Unlike the lists from Play, this one keeps the empty orders, so entry i belongs to happening
  // i.
  std::vector<KeyOrders> orders;  // one for each
};
void PrintTo(const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class KeyboardStays : public testing::TestWithParam<KeyboardCase> {};

TEST_P(KeyboardStays, TheUsersButWhilePressed) {
  KeyboardKeeper keeper(GetParam().onDemand);
  // Each case returns the keeper's orders directly. The lambda's return type is deduced, so every
  // return in it has to give the same type.
  const auto happen = [&keeper](Happening h) {
    switch (h) {
      case In:
        return keeper.PointerIn();
      case Press:
        return keeper.Pressed();
      case Out:
        return keeper.PointerOut();
      case Came:
        return keeper.KeyboardCame();
      case CameWithAFinger:
        return keeper.KeyboardCame(true);
      case Went:
      // A keyboard lost to a click elsewhere and a bar hidden by the program reach the keeper by
      // the same call; the two names just let the rows say which one happened.
      case Hide:
        return keeper.KeyboardGone();
      case Down:
        return keeper.TouchDown();
      case Up:
        return keeper.TouchUp();
      case Moment:
        return keeper.KeyboardStillHere();
      case HeldMoment:
        return keeper.KeyboardStillHere(true);
    }
    // None of the listed happenings gets here; it gives the lambda a value on every path.
    return KeyOrders{};
  };
  std::vector<KeyOrders> given;
  for (Happening h : GetParam().happenings) given.push_back(happen(h));
  // An assertion, not an expectation, because the loop below indexes the row's list by the same i
  // and would read past its end if the row were shorter.
  ASSERT_EQ(given.size(), GetParam().orders.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Compared field by field, so that a failure names the field and the position of the happening
    // in its row.
    EXPECT_EQ(given[i].ask, GetParam().orders[i].ask) << "order " << i;
    EXPECT_EQ(given[i].leaveTheScreen, GetParam().orders[i].leaveTheScreen) << "order " << i;
    EXPECT_EQ(given[i].lookAgain, GetParam().orders[i].lookAgain) << "order " << i;
  }
}

// The mode is optional and left out here: nothing is asked and the mode stays as it was. That
// differs from kNone below, which does ask, for no keyboard.
constexpr KeyOrders kNothing{};
constexpr KeyOrders kOnDemand{Mode::OnDemand};
constexpr KeyOrders kAll{Mode::Exclusive};
// Within this namespace the name hides the kNone of the bar's orders further up, which has another
// type.
constexpr KeyOrders kNone{Mode::NoKeyboard};
constexpr KeyOrders kNoneAndAway{Mode::NoKeyboard, true};
// The version 4 way of giving the keyboard back: ask for none, then look again a moment later,
// because the compositor may keep it. Version 3 rows expect kNoneAndAway instead and leave the
// screen at once.
constexpr KeyOrders kNoneThenLook{Mode::NoKeyboard, false, true};
constexpr KeyOrders kAway{std::nullopt, true};
// Postpones the look while a drag is held, since leaving the screen then would break the drag off.
// The next Moment without a drag gives kAway.
constexpr KeyOrders kLookAgain{std::nullopt, false, true};

// The keyboard is given back when the last of pointer and finger has gone, whichever it is: with
// both on the bar, the first to leave brings no order. A keyboard that arrives after the pointer
// left is given back on arrival. If it was never had, leaving asks for none and needs no second
// look, and a Moment after the keyboard went, or with the pointer back on the bar, changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Keyboards, KeyboardStays,
    testing::Values(
        // Version 4 (sway, phoc, labwc, KWin 6): on demand while the pointer is over it.
        KeyboardCase{"on_demand_while_over_it", true, {In, Came, Out}, {kOnDemand, kNothing, kNoneThenLook}},
        KeyboardCase{"a_quick_click_asks_for_all_until_the_pointer_leaves",
                     true,
                     {In, Press, Came, Out},
                     {kOnDemand, kAll, kNothing, kNoneThenLook}},
        KeyboardCase{
            "a_press_with_the_keyboard_had_asks_nothing", true, {In, Came, Press}, {kOnDemand, kNothing, kNothing}},
        KeyboardCase{"a_click_elsewhere_takes_it_back", true, {In, Came, Went}, {kOnDemand, kNothing, kNone}},
        KeyboardCase{"hidden_by_ctrl_h", true, {In, Came, Hide}, {kOnDemand, kNothing, kNone}},
        KeyboardCase{
            "came_after_the_pointer_went", true, {In, Press, Out, Came}, {kOnDemand, kAll, kNone, kNoneThenLook}},
        // The compositor takes it back as asked (sway), or keeps it (KWin 6.3): then the bar leaves
        // the screen and comes back.
        KeyboardCase{"taken_back_in_time_needs_no_more",
                     true,
                     {In, Came, Out, Went, Moment},
                     {kOnDemand, kNothing, kNoneThenLook, kNone, kNothing}},
        KeyboardCase{"kept_after_the_give_back_leaves_the_screen",
                     true,
                     {In, Came, Out, Moment, Hide},
                     {kOnDemand, kNothing, kNoneThenLook, kAway, kNone}},
        KeyboardCase{"a_drag_under_way_waits_for_its_release",
                     true,
                     {In, Press, Came, Out, HeldMoment, Moment},
                     {kOnDemand, kAll, kNothing, kNoneThenLook, kLookAgain, kAway}},
        KeyboardCase{"the_pointer_back_over_it_keeps_it",
                     true,
                     {In, Came, Out, In, Moment},
                     {kOnDemand, kNothing, kNoneThenLook, kOnDemand, kNothing}},
        KeyboardCase{"a_finger_keeps_it_until_lifted",
                     true,
                     {CameWithAFinger, Down, Press, Up},
                     {kNothing, kOnDemand, kNothing, kNoneThenLook}},
        KeyboardCase{"a_finger_lifted_with_the_pointer_over_it_keeps_it",
                     true,
                     {In, Down, Press, Came, Up, Out},
                     {kOnDemand, kOnDemand, kAll, kNothing, kNothing, kNoneThenLook}},
        KeyboardCase{"the_pointer_gone_with_a_finger_on_it_keeps_it",
                     true,
                     {In, Down, Press, Came, Out, Up},
                     {kOnDemand, kOnDemand, kAll, kNothing, kNothing, kNoneThenLook}},
        // Version 3 (KWin 5.27): all of it on the press; given back by leaving the screen.
        KeyboardCase{"version_3_asks_nothing_until_pressed", false, {In}, {kNothing}},
        KeyboardCase{
            "version_3_pressed_then_left", false, {In, Press, Came, Out}, {kNothing, kAll, kNothing, kNoneAndAway}},
        KeyboardCase{"version_3_came_after_the_pointer_went",
                     false,
                     {In, Press, Out, Came},
                     {kNothing, kAll, kNone, kNoneAndAway}},
        KeyboardCase{"version_3_left_without_the_keyboard", false, {In, Out}, {kNothing, kNone}},
        // KWin 5.27 gives the keyboard as a finger comes down, before the touch is told.
        KeyboardCase{"version_3_a_finger_keeps_it_until_lifted",
                     false,
                     {CameWithAFinger, Down, Press, Up},
                     {kNothing, kNothing, kNothing, kNoneAndAway}},
        KeyboardCase{"version_3_a_tap_without_the_keyboard_asks_nothing_more",
                     false,
                     {Down, Press, Up},
                     {kNothing, kAll, kNone}},
        KeyboardCase{"version_3_hidden_by_ctrl_h_needs_no_more",
                     false,
                     {In, Press, Came, Hide, Out},
                     {kNothing, kAll, kNothing, kNone, kNone}}),
    ByName);

}  // namespace keyboard

}  // namespace
