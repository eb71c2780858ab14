/*
 * Builds two texts from a local date and time: the locale's own forms joined by a space, and a
 * fixed year-to-minute layout with the locale's separators.
 */
#include "platform/date_time_text.hpp"

#include "common/decimal_text.hpp"

namespace platform {

std::string DateTimeToStr(const LocalDateTime& when) {
  std::string text = FormatShortDate(when);
  if (when.hour != 0 || when.minute != 0 || when.second != 0) text.append(" ").append(FormatLongTime(when));
  return text;
}

std::string FormatDateTimeToMinute(const LocalDateTime& when) {
  // Pads without cutting: month 3 gives "03".
  const auto twoDigits = [](int value) { return DecimalText(static_cast<unsigned>(value), 2); };
  const std::string date = DateSeparator();
  return DecimalText(static_cast<unsigned>(when.year), 4) + date + twoDigits(when.month) + date + twoDigits(when.day) +
         " " + twoDigits(when.hour) + TimeSeparator() + twoDigits(when.minute);
}

}  // namespace platform
