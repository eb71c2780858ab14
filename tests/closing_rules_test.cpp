/*
 * Pins down, with tick values on both sides of each boundary, when automatic closing applies, when
 * a start warning is due and which texts are shown. DecideClosing turns a start tick, a flag and
 * the arguments into a ClosingDecision, and IsClosingTick compares later ticks with it. Ticks are
 * 32-bit milliseconds that wrap to 0 after 4294967295, so many cases sit just below that value.
 */
#include <gtest/gtest.h>

#include "clock/closing_rules.hpp"

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct DecisionCase {
  const char* name;
  TickCount startTick;
  bool noClose;
  std::vector<std::string> args;
  ClosingDecision expected;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the struct's
// namespace; without it a failure would print the row's raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class ClosingDecisionTable : public testing::TestWithParam<DecisionCase> {};

// The close tick is startTick + 5200 modulo 2^32 even when closing is off: 4294967295 + 5200 gives
// 5199. From start tick 4294961095 on, automatic closing gives way to the warning. The flag or
// switch takes precedence, so those rows expect no warning even there.
TEST_P(ClosingDecisionTable, SettlesAutomaticCloseCloseTickAndWarning) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(DecideClosing(c.startTick, c.noClose, c.args), c.expected);
}

// {autoClose, closeTick, warn}
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingDecisionTable,
    testing::Values(DecisionCase{"defaults", 1000, false, {}, {true, 6200, false}},
                    DecisionCase{"no_close_in_the_file", 1000, true, {}, {false, 6200, false}},
                    DecisionCase{"slash_switch", 1000, false, {"/noclose"}, {false, 6200, false}},
                    DecisionCase{"dash_switch_any_case", 1000, false, {"x", "-NoClose"}, {false, 6200, false}},
                    DecisionCase{"bare_word_is_no_switch", 1000, false, {"noclose"}, {true, 6200, false}},
                    DecisionCase{"double_dash_is_no_switch", 1000, false, {"--noclose"}, {true, 6200, false}},
                    DecisionCase{"just_below_the_wrap_guard", 4294961094u, false, {}, {true, 4294966294u, false}},
                    DecisionCase{"at_the_wrap_guard", 4294961095u, false, {}, {false, 4294966295u, true}},
                    DecisionCase{"last_tick_close_tick_wraps", 4294967295u, false, {}, {false, 5199, true}},
                    DecisionCase{
                        "switch_skips_the_wrap_guard", 4294961095u, false, {"/NOCLOSE"}, {false, 4294966295u, false}},
                    DecisionCase{"file_skips_the_wrap_guard", 4294967000u, true, {"--noclose"}, {false, 4904, false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TickCase {
  const char* name;
  TickCount t;
  ClosingDecision decision;
  bool closes;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class ClosingTickTable : public testing::TestWithParam<TickCase> {};

// The comparison is strict and makes no allowance for a wrap: 6200 stays open, 6201 closes, and 20
// counts as below 4294966294.
TEST_P(ClosingTickTable, ClosesOnlyAboveCloseTickWhenAutomatic) {
  EXPECT_EQ(IsClosingTick(GetParam().t, GetParam().decision), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingTickTable,
                         testing::Values(TickCase{"before", 6199, {true, 6200}, false},
                                         TickCase{"equal_does_not_close", 6200, {true, 6200}, false},
                                         TickCase{"one_above", 6201, {true, 6200}, true},
                                         TickCase{"kept_open", 9000, {false, 6200}, false},
                                         TickCase{"past_zero_after_a_stall", 20, {true, 4294966294u}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
  std::vector<std::string> args;
  bool keepsOpen;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class NoCloseSwitch : public testing::TestWithParam<SwitchCase> {};

// The whole argument must match after exactly one prefix character, so a trailing blank or extra
// letter rejects it. One match at any position is enough.
TEST_P(NoCloseSwitch, CountsOnlyADashOrSlashBeforeNocloseInAnyCase) {
  EXPECT_EQ(HasNoCloseSwitch(GetParam().args), GetParam().keepsOpen);
}

// Without a name generator the rows are numbered, since spellings such as /noclose are not valid
// test names.
INSTANTIATE_TEST_SUITE_P(Spellings, NoCloseSwitch,
                         testing::Values(SwitchCase{{"/noclose"}, true}, SwitchCase{{"-noclose"}, true},
                                         SwitchCase{{"/NoClose"}, true}, SwitchCase{{"-NOCLOSE"}, true},
                                         SwitchCase{{"other", "/x", "-noClose"}, true}, SwitchCase{{"noclose"}, false},
                                         SwitchCase{{"--noclose"}, false}, SwitchCase{{"//noclose"}, false},
                                         SwitchCase{{"/noclose "}, false}, SwitchCase{{"/noclosed"}, false},
                                         SwitchCase{{"/"}, false}, SwitchCase{{""}, false}, SwitchCase{{}, false}));

// Seconds are cut, not rounded: 4294967295 - 4294961095 leaves 6200 ms, shown as 6, and 999 ms
// shows as 0.
TEST(StartWarning, CountsWholeSecondsToTheCountersLastValue) {
  EXPECT_EQ(StartWarningText(4294961095u),
            "あと 6 秒で「約 47.9 日」を迎えます。\r\n"
            "自動終了を実行できませんので、手動で終了させて下さい。");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix
  // alone.
  EXPECT_EQ(StartWarningText(4294966296u).rfind("あと 0 秒", 0), 0u);
  EXPECT_EQ(StartWarningCaption("2026/12/15 13:05:09"), "Tiverlank  -  2026/12/15 13:05:09");
}

// With 1000 ms left the general text still carries the time; with 999 ms left the wrap text omits
// it.
TEST(TickFailureText, SwitchesToTheWrapTextAtTheLastSecond) {
  EXPECT_EQ(TickFailureText(4294966295u, "2026/01/01 00:00"),
            "エラーが発生しました。終了します。\r\n(現在時刻： 2026/01/01 00:00)");
  EXPECT_EQ(TickFailureText(4294966296u, "x"), "起動時間が 49.7日 を超えています。");
  EXPECT_EQ(TickFailureText(4294967295u, "x"), "起動時間が 49.7日 を超えています。");
}

}  // namespace
