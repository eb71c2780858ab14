/*
 * Splits a millisecond count into days, hours, minutes, seconds and hundredths by repeated
 * division and remainder, then joins them behind the caller's dayText, which carries the day part
 * from one call to the next.
 */
#include "clock/uptime_caption.hpp"

#include "common/decimal_text.hpp"

namespace {
constexpr TickCount kDay = 86400000;
constexpr TickCount kTwoDays = 172800000;
constexpr TickCount kHour = 3600000;
constexpr TickCount kMinute = 60000;
constexpr TickCount kSecond = 1000;
constexpr TickCount kHundredth = 10;
}  // namespace

std::string UptimeCaption(TickCount t, std::string& dayText) {
  TickCount rest = t;
  if (t >= kDay) {
    dayText = std::to_string(t / kDay) + (t >= kTwoDays ? "days + " : "day + ");
    rest = t % kDay;
  }
  const unsigned hours = rest / kHour;
  rest %= kHour;
  const unsigned minutes = rest / kMinute;
  rest %= kMinute;
  const unsigned seconds = rest / kSecond;
  rest %= kSecond;
  const unsigned hundredths = rest / kHundredth;  // truncated, never rounded

  // "%.1d:%.2d %.2d.%.2d"
  std::string caption;
  // 11 is the length of the longest clock part, "23:59 59.99".
  caption.reserve(dayText.size() + 11);
  caption.append(dayText);
  AppendDecimal(caption, hours, 1);
  caption += ':';
  AppendDecimal(caption, minutes, 2);
  caption += ' ';
  AppendDecimal(caption, seconds, 2);
  caption += '.';
  AppendDecimal(caption, hundredths, 2);
  return caption;
}

std::string LongestCaption() {
  std::string dayText;
  // Called only to fill dayText with "49days + "; the second call, below one day, leaves it there.
  UptimeCaption(~TickCount{0}, dayText);
  return UptimeCaption(kDay - 1, dayText);
}
