/*
 * Checks the arithmetic behind repainting a title: which pixel columns differ between two shaped
 * captions, which pieces have to be drawn again for a span of columns, and when the next frame may
 * be drawn. The column and reach tables run on lines built by Line, whose fixed advances let each
 * expected number be added up by hand. The pacing table feeds times in as plain microseconds, so
 * no clock is involved, and one pacer lives through a whole case, which makes the order of its
 * steps matter. The last test walks FrameCallbacks through its states in the same way.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/gtk/title_cells.hpp"

namespace platform::gtk {
// Stands in the namespace of Columns because GoogleTest finds PrintTo through argument-dependent
// lookup. The span is half-open, so {49, 60} covers columns 49 to 59.
void PrintTo(const Columns& c, std::ostream* os) { *os << "[" << c.from << ", " << c.to << ")"; }
}  // namespace platform::gtk

namespace {

using platform::gtk::Columns;
using platform::gtk::FramePacer;
using platform::gtk::Piece;

constexpr int kUnits = 1024;  // Pango's units to a pixel

// Each character one glyph of its own, as the painter shapes them: digits 7 px, the rest 3 px,
// the ellipsis 9 px (written '~').
std::vector<Piece> Line(const std::string& text) {
  // A glyph's identity here is its address in this array. It is static so that two calls of Line
  // give the same pointer for the same character, and so that the pointers outlive the call. Text
  // may hold only characters listed here, since find gives npos for others and the index would run
  // out of the array.
  static const char glyphs[] = "0123456789:. ~d";
  std::vector<Piece> pieces;
  for (char c : text) {
    const int advance = (c >= '0' && c <= '9') ? 7 : c == '~' ? 9 : 3;
    pieces.push_back({&glyphs[std::string(glyphs).find(c)], advance * kUnits});
  }
  return pieces;
}

struct ColumnsCase {
  const char* name;
  std::string before, after;
  int room;
  Columns changed;
};
void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

// Within this namespace the fixture's name hides the function of the same name, hence the full
// qualification in the test body; PiecesIn below is in the same position.
class ChangedColumns : public testing::TestWithParam<ColumnsCase> {};

TEST_P(ChangedColumns, FromTheFirstDifferenceToTheLongerEnd) {
  const ColumnsCase& c = GetParam();
  // The 2 is how many pixels ink may reach beyond a piece's advance, so the span grows by 2 on
  // both sides and is then held to 0 and room. For a changed last digit, 51 to 58 becomes 49 to
  // 60; a room of 55 cuts that to 49 to 55, and a room of 40 leaves nothing.
  EXPECT_EQ(platform::gtk::ChangedColumns(Line(c.before), Line(c.after), kUnits, 2, c.room), c.changed);
}

// "0:00:12.34" is 7+3+7+7+3+7+7+3+7+7 = 58 px.
INSTANTIATE_TEST_SUITE_P(
    Captions, ChangedColumns,
    testing::Values(
        ColumnsCase{"nothing_changed", "0:00:12.34", "0:00:12.34", 200, {}},
        ColumnsCase{"the_last_digit", "0:00:12.34", "0:00:12.35", 200, {51 - 2, 58 + 2}},
        ColumnsCase{"seconds_and_hundredths", "0:00:12.99", "0:00:13.00", 200, {34 - 2, 58 + 2}},
        ColumnsCase{"a_longer_caption_to_its_end", "9:59:59.99", "10:00:00.00", 200, {0, 65 + 2}},
        ColumnsCase{"a_shorter_caption_clears_the_old_end", "1d 0:00:00.00", "0:00:00.00", 200, {0, 71 + 2}},
        ColumnsCase{"held_to_the_title", "0:00:12.34", "0:00:12.35", 55, {49, 55}},
        ColumnsCase{"only_past_the_title_is_nothing", "0:00:12.34", "0:00:12.35", 40, {}},
        ColumnsCase{"cut_by_an_ellipsis_the_cut_changes", "0:00:1~", "0:00:2~", 200, {27 - 2, 43 + 2}},
        ColumnsCase{"from_nothing", "", "0:00", 200, {0, 24 + 2}},
        ColumnsCase{"to_nothing", "0:00", "", 200, {0, 24 + 2}}),
    [](const testing::TestParamInfo<ColumnsCase>& info) { return std::string(info.param.name); });

// The expected reach reads as first piece, one past the last piece, and the first piece's start in
// Pango units rather than pixels.
struct ReachCase {
  const char* name;
  Columns columns;
  platform::gtk::Reach reach;
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class PiecesIn : public testing::TestWithParam<ReachCase> {};

// What Paint draws for the columns a frame repaints: every piece whose ink may reach into them,
// so that a neighbour's overhang cut by the clip is drawn again.
TEST_P(PiecesIn, EveryPieceWhoseInkReachesIn) {
  // "0:00:12.34": pieces start at 0 7 10 17 24 27 34 41 44 51, the line ends at 58.
  EXPECT_EQ(platform::gtk::PiecesIn(Line("0:00:12.34"), GetParam().columns, kUnits, 2), GetParam().reach);
}

// With 2 px of overhang, piece 8 (44 to 51) has ink up to 53: columns from 49 need it, columns
// from 53 do not. On the other side piece 1 starts at 7 and its ink at 5, so a span ending at 5
// leaves it out and one ending at 6 takes it in.
INSTANTIATE_TEST_SUITE_P(
    Columns, PiecesIn,
    testing::Values(ReachCase{"the_last_digit_and_its_left_neighbour", {49, 60}, {8, 10, 44 * kUnits}},
                    ReachCase{"a_neighbours_overhang_counts", {46, 60}, {8, 10, 44 * kUnits}},
                    ReachCase{"out_of_its_reach_it_is_not_drawn", {53, 60}, {9, 10, 51 * kUnits}},
                    ReachCase{"the_line_start_alone", {0, 5}, {0, 1, 0}},
                    ReachCase{"the_right_neighbours_overhang_counts", {0, 6}, {0, 2, 0}},
                    ReachCase{"the_whole_line", {0, 200}, {0, 10, 0}},
                    ReachCase{"past_the_line_nothing", {61, 200}, {10, 10, 58 * kUnits}}),
    [](const testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST(ChangedColumnsUnknown, APieceShapedForOneCaptionAloneAlwaysDiffers) {
  // A caption that is not ASCII is shaped whole, anew for each frame: nothing says it is the same.
  const std::vector<Piece> whole{{nullptr, 40 * kUnits}};
  // The null glyph is unequal even to itself, so the same line on both sides still yields the full
  // 40 px plus 2 of overhang, with the left edge held at 0.
  EXPECT_EQ(platform::gtk::ChangedColumns(whole, whole, kUnits, 2, 100), (Columns{0, 42}));
}

// Every 10 ms a new caption, on a display of 60 frames a second (16 667 us).
struct PaceStep {
  enum { Caption, Wake } what;
  std::int64_t at;  // us
  // What the call must return at this step; the phase below is what the pacer must be in
  // afterwards.
  FramePacer::Orders orders;
  FramePacer::Phase after;
};
struct PaceCase {
  const char* name;
  std::vector<PaceStep> steps;
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class Pacing : public testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, NeverFasterThanTheDisplay) {
  FramePacer pacer(16667);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const PaceStep& step = GetParam().steps[i];
    const FramePacer::Orders orders = step.what == PaceStep::Caption ? pacer.Changed(step.at) : pacer.Woken(step.at);
    EXPECT_EQ(orders.drawNow, step.orders.drawNow) << "step " << i;
    EXPECT_EQ(orders.wakeAt, step.orders.wakeAt) << "step " << i;
    EXPECT_EQ(orders.forgetWake, step.orders.forgetWake) << "step " << i;
    EXPECT_EQ(pacer.Now(), step.after) << "step " << i;
  }
}

using Phase = FramePacer::Phase;
constexpr FramePacer::Orders kDraw{.drawNow = true};
constexpr FramePacer::Orders kNothing{};
// The time is absolute and counts from the last draw, not from the caption: two frames after it.
// Drawn at 0, a caption at 10000 asks for 2 * 16667 = 33334; drawn at 33400, the next asks for
// 66734. A caption that comes at least one frame after the last draw, 16667 included, is drawn
// without waiting for the wake.
constexpr FramePacer::Orders WakeAt(std::int64_t at) { return {.wakeAt = at}; }

// A caption that draws while a wake is pending also calls that wake off. A draw made by the wake
// itself is plain kDraw, as there is nothing left to cancel.
constexpr FramePacer::Orders kDrawAfterWaiting{.drawNow = true, .forgetWake = true};

INSTANTIATE_TEST_SUITE_P(
    Frames, Pacing,
    testing::Values(
        PaceCase{"the_first_caption_is_drawn_at_once", {{PaceStep::Caption, 0, kDraw, Phase::Idle}}},
        PaceCase{"a_caption_within_a_frame_waits_for_the_next",
                 {{PaceStep::Caption, 0, kDraw, Phase::Idle},
                  {PaceStep::Caption, 10000, WakeAt(33334), Phase::Waiting},
                  {PaceStep::Caption, 20000, kDrawAfterWaiting, Phase::Idle},
                  {PaceStep::Caption, 30000, WakeAt(53334), Phase::Waiting},
                  {PaceStep::Caption, 40000, kDrawAfterWaiting, Phase::Idle}}},
        PaceCase{"captions_while_waiting_wait_as_one",
                 {{PaceStep::Caption, 0, kDraw, Phase::Idle},
                  {PaceStep::Caption, 5000, WakeAt(33334), Phase::Waiting},
                  {PaceStep::Caption, 15000, kNothing, Phase::Waiting},
                  {PaceStep::Caption, 16667, kDrawAfterWaiting, Phase::Idle}}},
        PaceCase{"the_last_caption_is_drawn_at_the_wake",
                 {{PaceStep::Caption, 0, kDraw, Phase::Idle},
                  {PaceStep::Caption, 10000, WakeAt(33334), Phase::Waiting},
                  {PaceStep::Wake, 33400, kDraw, Phase::Idle},
                  {PaceStep::Caption, 40000, WakeAt(66734), Phase::Waiting}}},
        PaceCase{"a_caption_after_a_quiet_spell_is_drawn_at_once",
                 {{PaceStep::Caption, 0, kDraw, Phase::Idle}, {PaceStep::Caption, 8000000, kDraw, Phase::Idle}}},
        PaceCase{"a_wake_not_asked_for_draws_nothing",
                 {{PaceStep::Caption, 0, kDraw, Phase::Idle}, {PaceStep::Wake, 20000, kNothing, Phase::Idle}}}),
    [](const testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

TEST(FrameCallbacks, ACaptionWaitsForTheFramesCallbackAndOnlyTheNewestIsDrawn) {
  using Phase = platform::gtk::FrameCallbacks::Phase;
  platform::gtk::FrameCallbacks frames;
  EXPECT_TRUE(frames.Changed());  // nothing shown yet
  // Shown is what starts the wait for a callback; until Done or Forget ends it, Changed answers
  // false and only remembers that a caption came.
  frames.Shown();
  EXPECT_FALSE(frames.Changed());
  EXPECT_FALSE(frames.Changed());
  EXPECT_EQ(frames.Now(), Phase::AwaitedWithCaption);
  EXPECT_TRUE(frames.Done());  // the newest, once
  EXPECT_EQ(frames.Now(), Phase::Idle);
  frames.Shown();
  EXPECT_FALSE(frames.Done());  // no caption came meanwhile: nothing to draw
  // The callback that found no caption still ended the wait, so this one is drawn at once.
  EXPECT_TRUE(frames.Changed());
  frames.Shown();
  EXPECT_FALSE(frames.Changed());
  frames.Forget();  // the surface went: the callback will not come
  EXPECT_TRUE(frames.Changed());
}

}  // namespace
