/*
 * Plays scripted sequences of window events into a Placement and checks which place it holds at
 * the end and how often it called for a put-back. Play does the form's part: it passes on each
 * event with its time, and answers a PutBack verdict by asking for the stored place again. Time is
 * part of the script, so no test waits, and events must be listed in the order they happen. The
 * cases separate the user's moves and resizes, which are stored, from what the window system does
 * by itself, which is not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gtk/placement.hpp"

namespace platform::gtk {
// It stands in Place's own namespace because GoogleTest finds it by argument-dependent lookup; in
// the unnamed namespace below it would be missed.
void PrintTo(const Place& p, std::ostream* os) { *os << p.left << "," << p.top << " " << p.width << " wide"; }
}  // namespace platform::gtk

namespace {

using platform::gtk::Place;
using platform::gtk::Placement;

// A report with another height is not always an imposed size: one 50 high is expected to be
// stored, while those 608 or 800 high lead to a put-back.
constexpr int kBar = 22;  // the bar's own height

// One thing the window system or the program does, at a time in milliseconds.
struct Event {
  // Imposed: a report whose state says so; AnswerTimeOver: the answer time after a put-back is over
  enum Kind { Ask, Map, Unmap, Report, Imposed, AnswerTimeOver } kind;
  // Counted from the start of the sequence. For AnswerTimeOver it matters only if a put-back
  // follows, which is then asked for at this time.
  int ms;
  // Left at its default for Unmap and AnswerTimeOver, which carry no place.
  Place place{};
  // Handed on with Report and Imposed only.
  int height = kBar;
};

struct PlacementCase {
  const char* name;
  std::vector<Event> events;
  // Position and width may come from different sources: where Wayland reports {0, 0, 150}, the
  // asked 400,300 stays and only the width is taken, giving {400, 300, 150}.
  Place stored;  // what the settings hold afterwards
  // Cases that leave this out demand that there is no put-back at all.
  int putBacks = 0;  // how often the form is told to ask for the stored place again
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The Placement starts with this place and every sequence first asks for it, so a case that
// expects it back mostly says that nothing reported was taken for the user's doing.
constexpr Place kAsked{400, 300, 112};

struct Outcome {
  Place stored;
  int putBacks = 0;
};

// Starts from a fresh Placement for each case, so nothing carries over from one sequence to the
// next.
Outcome Play(const std::vector<Event>& events) {
  Placement placement(kAsked);
  placement.SetBarHeight(kBar);
  Outcome outcome;
  for (const Event& e : events) {
    // The LL suffix makes the multiplication 64 bits wide; 11020 ms becomes 11020000 microseconds.
    const Placement::Microseconds now = e.ms * 1000LL;
    // Ask, Map and Unmap give no verdict, so for them this value stands and no put-back follows.
    Placement::Verdict verdict = Placement::Verdict::Noted;
    switch (e.kind) {
      case Event::Ask: placement.Ask(e.place, now); break;
      case Event::Map: placement.Mapped(e.place, now); break;
      case Event::Unmap: placement.Unmapped(); break;
      case Event::Report: verdict = placement.Reported(e.place, e.height, false, now); break;
      // Differs from Report only in the flag saying that the window's state names the size as
      // imposed. Without the flag the size itself must give it away, as with the report 1280 wide
      // and 800 high.
      case Event::Imposed: verdict = placement.Reported(e.place, e.height, true, now); break;
      // The form would have a timer for this; here the script says when it fires. After the
      // put-back at 4000 ms, a bar still 1024 wide at 4700 needs a second one, but a bar last
      // reported at its asked place needs none.
      case Event::AnswerTimeOver: verdict = placement.AnswerTimeOver(); break;
    }
    if (verdict == Placement::Verdict::PutBack) {
      ++outcome.putBacks;
      // Placement only gives the verdict; the asking is left to its caller. Not every wrong report
      // brings a put-back: of three reports 800 high, at 4000, 4100 and 5000 ms, only two may do
      // so, or the form would keep asking while the window system is still answering.
      placement.Ask(placement.Stored(), now);  // as the form does
    }
  }
  // Only the final place is compared, so a wrong one stored on the way shows up only if nothing
  // later replaces it.
  outcome.stored = placement.Stored();
  return outcome;
}

class Placements : public testing::TestWithParam<PlacementCase> {};

// When a report comes decides whose move it is. Shown at the asked place at 30 ms, a bar reported
// at 560,335 at 37 ms was moved by the compositor and is not stored, but one at 420,310 at 250 ms
// was moved by the user and is. A bar mapped at 10,20 and still there at 3000 ms leaves the asked
// place stored, while a move from there to 60,70 at 1500 ms replaces it.
TEST_P(Placements, StoreOnlyWhatTheUserDid) {
  const Outcome outcome = Play(GetParam().events);
  EXPECT_EQ(outcome.stored, GetParam().stored);
  EXPECT_EQ(outcome.putBacks, GetParam().putBacks);
}

// The start as the program does it: asked at 0 ms, shown soon after.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Placements,
    testing::Values(
        PlacementCase{"shown_where_asked_and_left_alone",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 40, kAsked}},
                      kAsked},
        PlacementCase{"realisation_reports_0_0_before_the_map",
                      {{Event::Ask, 0, kAsked}, {Event::Report, 5, {0, 0, 112}}, {Event::Map, 30, kAsked},
                       {Event::Report, 2000, kAsked}},
                      kAsked},
        PlacementCase{"window_manager_places_it_itself_and_keeps_it_there",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {10, 20, 112}}, {Event::Report, 200, {10, 20, 112}},
                       {Event::Report, 900, {10, 20, 112}}, {Event::Report, 3000, {10, 20, 112}}},
                      kAsked},
        PlacementCase{"window_manager_places_it_then_moves_it_where_asked_then_the_user_drags",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {0, 0, 112}}, {Event::Report, 60, kAsked},
                       {Event::Report, 300, {450, 320, 112}}},
                      {450, 320, 112}},
        PlacementCase{"users_move_right_after_the_start",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 250, {420, 310, 112}}},
                      {420, 310, 112}},
        PlacementCase{"shown_where_asked_then_placed_by_the_compositor_a_frame_later",  // sway's X windows
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 37, {560, 335, 112}},
                       {Event::Report, 2000, {560, 335, 112}}},
                      kAsked},
        PlacementCase{"users_move_after_the_window_manager_placed_it_elsewhere",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {10, 20, 112}}, {Event::Report, 1500, {60, 70, 112}}},
                      {60, 70, 112}},
        PlacementCase{"move_right_after_the_ctrl_h_reshow",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 2000, {500, 350, 112}},
                       {Event::Unmap, 3000}, {Event::Ask, 11000, {500, 350, 112}}, {Event::Map, 11020, {500, 350, 112}},
                       {Event::Report, 11250, {520, 360, 112}}},
                      {520, 360, 112}},
        PlacementCase{"reports_while_hidden_are_not_the_users",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Unmap, 3000},
                       {Event::Report, 3010, {0, 0, 112}}},
                      kAsked},
        PlacementCase{"compositor_that_never_answers_then_the_user_moves",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {100, 100, 112}}, {Event::Report, 500, {100, 100, 112}},
                       {Event::Report, 5000, {100, 100, 112}}, {Event::Report, 6000, {150, 120, 112}}},
                      {150, 120, 112}},
        PlacementCase{"wayland_tells_no_places",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {0, 0, 112}}, {Event::Report, 900, {0, 0, 112}},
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
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4100, kAsked}},
                      kAsked,
                      1},
        PlacementCase{"full_screen_without_a_word_and_left_a_column_is_put_back_until_the_bar_is_back",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Report, 4000, {0, 0, 1280}, 800},
                       {Event::Report, 4100, {400, 0, 112}, 800}, {Event::Report, 5000, {400, 0, 112}, 800},
                       {Event::Report, 5100, kAsked}, {Event::Report, 7000, {420, 300, 112}}},
                      {420, 300, 112},
                      2},
        PlacementCase{"maximised_while_the_start_awaits_its_answer_is_put_back_at_once",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, {32, 32, 112}}, {Event::Report, 200, {32, 32, 1024}, 608},
                       {Event::Report, 300, {32, 32, 1024}, 608}, {Event::Report, 400, {32, 32, 112}}},
                      kAsked,
                      1},
        // fluxbox, maximised one way and then the other: out of the state, it first shows its own
        // width at the asked place, then the bar's, then restores its own after all.
        PlacementCase{"left_maximised_at_the_window_managers_width_is_put_back_once_more",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4005, {400, 300, 1024}}, {Event::Report, 4010, kAsked},
                       {Event::Report, 4020, {400, 300, 1024}}, {Event::AnswerTimeOver, 4700},
                       {Event::Report, 4710, kAsked}, {Event::Report, 9000, kAsked}},
                      kAsked,
                      2},
        PlacementCase{"back_at_its_width_when_the_answer_time_is_over_needs_nothing_more",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Imposed, 4000, {0, 0, 1024}, 768},
                       {Event::Report, 4010, kAsked}, {Event::AnswerTimeOver, 4700}, {Event::Report, 9000, {400, 300, 150}}},
                      {400, 300, 150},
                      1},
        PlacementCase{"a_compositors_minimum_height_is_no_imposed_size",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked, 50}, {Event::Report, 4000, {300, 200, 150}, 50}},
                      {300, 200, 150}},
        PlacementCase{"a_new_setting_is_stored_as_asked",
                      {{Event::Ask, 0, kAsked}, {Event::Map, 30, kAsked}, {Event::Ask, 5000, {10, 10, 200}}},
                      {10, 10, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
