#include "clock/uptime_caption.hpp"

#include <cstdio>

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
  const int hours = static_cast<int>(rest / kHour);
  rest %= kHour;
  const int minutes = static_cast<int>(rest / kMinute);
  rest %= kMinute;
  const int seconds = static_cast<int>(rest / kSecond);
  rest %= kSecond;
  const int hundredths = static_cast<int>(rest / kHundredth);  // truncated, never rounded

  char clock[32];
  const int length = std::snprintf(clock, sizeof clock, "%.1d:%.2d %.2d.%.2d", hours, minutes, seconds, hundredths);
  std::string caption;
  caption.reserve(dayText.size() + static_cast<std::size_t>(length));
  caption.append(dayText).append(clock, static_cast<std::size_t>(length));
  return caption;
}
