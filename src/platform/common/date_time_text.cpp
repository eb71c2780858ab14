#include "platform/date_time_text.hpp"

#include <cstdio>

namespace platform {

std::string DateTimeToStr(const LocalDateTime& when) {
  std::string text = FormatShortDate(when);
  if (when.hour != 0 || when.minute != 0 || when.second != 0) text.append(" ").append(FormatLongTime(when));
  return text;
}

std::string FormatDateTimeToMinute(const LocalDateTime& when) {
  const auto twoDigits = [](int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", value);
    return std::string(digits);
  };
  char year[16];
  std::snprintf(year, sizeof year, "%04d", when.year);
  const std::string date = DateSeparator();
  return year + date + twoDigits(when.month) + date + twoDigits(when.day) + " " + twoDigits(when.hour) +
         TimeSeparator() + twoDigits(when.minute);
}

}  // namespace platform
