#pragma once
// When the window closes itself: plain rules of plain values, so that every
// case (the switch, the wrap guard, the strict comparison) is tested without a window.
#include <string>
#include <string_view>
#include <vector>

#include "common/tick_count.hpp"

// What start-up settles once, before the first tick acts.
struct ClosingDecision {
  bool autoClose = false;
  TickCount closeTick = 0;  // the automatic close falls due on the first tick above it
  bool warn = false;        // show the start warning before going on
  friend bool operator==(const ClosingDecision&, const ClosingDecision&) = default;
};

// From the counter at start, the settings' NoClose and the arguments after the
// program's path. NoClose skips both the switch and the wrap guard; near the
// counter's wrap the close cannot be timed, so it is turned off with a warning.
ClosingDecision DecideClosing(TickCount startTick, bool noClose, const std::vector<std::string>& args);

// True when tick `t` is the one that carries out the automatic close. The
// comparison is unsigned and strict, with no allowance for a wrap in between.
bool IsClosingTick(TickCount t, const ClosingDecision& decision);

// True when an argument is "-noclose" or "/noclose", in any case.
bool HasNoCloseSwitch(const std::vector<std::string>& args);

// How long the last caption stays, frozen, before the automatic close.
inline constexpr unsigned kPauseBeforeClose = 1000;

// The start warning; `now` is the local date and time as the locale writes it.
std::string StartWarningCaption(std::string_view now);
std::string StartWarningText(TickCount startTick);
// The error text of a failing tick, from the counter read again after the failure;
// `nowToMinute` is the local time as "yyyy/mm/dd hh:nn" in the locale's separators.
std::string TickFailureText(TickCount now, std::string_view nowToMinute);
