#pragma once
#include <string>
#include <vector>

#include "clock/tick_count.hpp"
#include "platform/system.hpp"

// Settles at start whether and when the window closes itself; near the
// counter's wrap it turns that off and says so.
void MakeClosingDecision();

// Each timer event: the automatic close once CloseTick has passed, otherwise a
// fresh caption. Any failure becomes an error box and a close.
void ApplyTickRule();

// True when an argument is "-noclose" or "/noclose", in any case.
bool HasNoCloseSwitch(const std::vector<std::string>& args);

std::string StartWarningCaption(const platform::LocalDateTime& now);
std::string StartWarningText(TickCount startTick);
// The error text of a failing tick at `now`, read from the counter again after the failure.
std::string TickFailureText(TickCount now, const platform::LocalDateTime& when);
