#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/gtk/rules/changed_columns.hpp"

namespace platform::gtk {
void PrintTo(const Columns& c, std::ostream* os) { *os << "[" << c.from << ", " << c.to << ")"; }
}  // namespace platform::gtk

namespace {

using platform::gtk::Columns;
using platform::gtk::Glyph;

constexpr int kUnits = 1024;  // Pango's units to a pixel

// Each character one glyph of its own, as the painter shapes them: digits 7 px, the rest 3 px,
// the ellipsis 9 px (written '~').
std::vector<Glyph> Line(const std::string& text) {
  static const char glyphs[] = "0123456789:. ~d";
  std::vector<Glyph> pieces;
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

class ChangedColumns : public testing::TestWithParam<ColumnsCase> {};

TEST_P(ChangedColumns, FromTheFirstDifferenceToTheLongerEnd) {
  const ColumnsCase& c = GetParam();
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

struct ReachCase {
  const char* name;
  Columns columns;
  platform::gtk::Reach reach;
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class GlyphsIn : public testing::TestWithParam<ReachCase> {};

// What Paint draws for the columns a frame repaints: every piece whose ink may reach into them,
// so that a neighbour's overhang cut by the clip is drawn again.
TEST_P(GlyphsIn, EveryPieceWhoseInkReachesIn) {
  // "0:00:12.34": pieces start at 0 7 10 17 24 27 34 41 44 51, the line ends at 58.
  EXPECT_EQ(platform::gtk::GlyphsIn(Line("0:00:12.34"), GetParam().columns, kUnits, 2), GetParam().reach);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, GlyphsIn,
    testing::Values(ReachCase{"the_last_digit_and_its_left_neighbour", {49, 60}, {8, 10, 44 * kUnits}},
                    ReachCase{"a_neighbours_overhang_counts", {45, 60}, {7, 10, 41 * kUnits}},
                    ReachCase{"out_of_its_reach_it_is_not_drawn", {53, 60}, {9, 10, 51 * kUnits}},
                    ReachCase{"the_line_start_alone", {0, 5}, {0, 1, 0}},
                    ReachCase{"the_right_neighbours_overhang_counts", {0, 6}, {0, 2, 0}},
                    ReachCase{"the_whole_line", {0, 200}, {0, 10, 0}},
                    ReachCase{"past_the_line_nothing", {61, 200}, {10, 10, 58 * kUnits}}),
    [](const testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST(ChangedColumnsAdvance, AGlyphWhoseAdvanceChangedDiffersFromItsStart) {
  // The same glyph, laid out wider (a new font size): everything after it moved.
  const std::vector<Glyph> before = Line("0:00:12.34");
  std::vector<Glyph> after = before;
  after[5].advance += 2 * kUnits;
  EXPECT_EQ(platform::gtk::ChangedColumns(before, after, kUnits, 2, 200), (Columns{27 - 2, 60 + 2}));
}

TEST(ChangedColumnsUnknown, APieceShapedForOneCaptionAloneAlwaysDiffers) {
  // A caption that is not ASCII is shaped whole, anew for each frame: nothing says it is the same.
  const std::vector<Glyph> whole{{nullptr, 40 * kUnits}};
  EXPECT_EQ(platform::gtk::ChangedColumns(whole, whole, kUnits, 2, 100), (Columns{0, 42}));
}

}  // namespace
