#pragma once
#include <string>

#include "platform/system.hpp"

namespace platform {

// The locale's short date, then a space and its long time unless the time is midnight exactly.
std::string DateTimeToStr(const LocalDateTime& when);

// "yyyy/mm/dd hh:nn", with the locale's date and time separators in place of '/' and ':'.
std::string FormatDateTimeToMinute(const LocalDateTime& when);

}  // namespace platform
