#include "clock/uptime_caption.hpp"

#include <gtest/gtest.h>

namespace {

struct CaptionCase {
  TickCount t;
  const char* caption;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.t; }

class UptimeCaptionTable : public testing::TestWithParam<CaptionCase> {};

TEST_P(UptimeCaptionTable, GivesTheExactTitleText) {
  std::string dayText;
  EXPECT_EQ(UptimeCaption(GetParam().t, dayText), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, UptimeCaptionTable,
    testing::Values(CaptionCase{0, "0:00 00.00"}, CaptionCase{9, "0:00 00.00"},  // last digit dropped
                    CaptionCase{3723456, "1:02 03.45"},                          // .456 truncates to .45
                    CaptionCase{36000000, "10:00 00.00"},                        // two-digit hour, not padded
                    CaptionCase{86399999, "23:59 59.99"},                        // just under a day
                    CaptionCase{86400000, "1day + 0:00 00.00"}, CaptionCase{90061990, "1day + 1:01 01.99"},
                    CaptionCase{172799999, "1day + 23:59 59.99"},  // still singular
                    CaptionCase{172800000, "2days + 0:00 00.00"}, CaptionCase{176403000, "2days + 1:00 03.00"},
                    CaptionCase{4294967295u, "49days + 17:02 47.29"}));

TEST(UptimeCaption, NoCaptionIsLongerThanTheLongest) {
  const std::string longest = LongestCaption();
  EXPECT_EQ(longest, "49days + 23:59 59.99");
  // Every day's last instant, before and after the counter wraps (the day count then stays).
  std::string dayText;
  for (int round = 0; round < 2; ++round)
    for (TickCount day = 0; day <= 49; ++day) {
      const TickCount t = day == 49 ? ~TickCount{0} : day * 86400000u + 86399999u;
      EXPECT_LE(UptimeCaption(t, dayText).size(), longest.size()) << t;
    }
}

TEST(UptimeCaption, DayTextIsReplacedOnEveryDayTick) {
  std::string dayText;
  UptimeCaption(90061990, dayText);
  EXPECT_EQ(dayText, "1day + ");
  EXPECT_EQ(UptimeCaption(172800000, dayText), "2days + 0:00 00.00");
  EXPECT_EQ(dayText, "2days + ");
}

TEST(UptimeCaption, BelowOneDayTheDayTextIsLeftAsItWas) {
  std::string dayText;
  EXPECT_EQ(UptimeCaption(86399999, dayText), "23:59 59.99");
  EXPECT_EQ(dayText, "");

  // After the counter wraps, the last day count stays in front of a clock that starts again.
  UptimeCaption(4294967295u, dayText);
  EXPECT_EQ(UptimeCaption(0, dayText), "49days + 0:00 00.00");
  EXPECT_EQ(UptimeCaption(3723456, dayText), "49days + 1:02 03.45");
  EXPECT_EQ(dayText, "49days + ");
}

}  // namespace
