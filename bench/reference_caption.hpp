#pragma once
// The caption the reference clients draw: the uptime as the program shows it, from the boot clock.
#include <time.h>

#include <cstdio>

inline void ReferenceCaption(char (&text)[32]) {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  const unsigned long long day = 86400000, rest = ms % day;
  const int written = ms >= day ? std::snprintf(text, sizeof text, "%llu%s + ", ms / day, ms >= 2 * day ? "days" : "day")
                                : 0;
  std::snprintf(text + written, sizeof text - written, "%llu:%02llu %02llu.%02llu", rest / 3600000, rest / 60000 % 60,
                rest / 1000 % 60, rest % 1000 / 10);
}
