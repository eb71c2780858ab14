#pragma once
#include <string>

#include "common/tick_count.hpp"

// The title-bar text for tick count `t`, such as "3days + 5:07 09.42".
// `dayText` is the day part kept between calls: it is replaced on ticks of a day
// or more and left as it was below that, so after the counter wraps the last day
// count stays in front of a clock that starts again from zero.
std::string UptimeCaption(TickCount t, std::string& dayText);

// The longest caption the clock can show: the day count the counter wraps on, kept
// in front of a clock just short of the next day. What a bar must be as wide as to
// show any uptime whole.
std::string LongestCaption();
