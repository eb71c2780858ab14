/*
 * Settles at start whether and when the automatic close happens, tests later ticks against that
 * decision, and words the start warning and the tick error. DecideClosing fills the
 * ClosingDecision that IsClosingTick reads; nothing is kept here between calls.
 */
#include "clock/closing_rules.hpp"

#include <algorithm>

#include "common/ascii_text.hpp"
#include "common/program_title.hpp"

namespace {
constexpr TickCount kAutoCloseDelay = 5200;
constexpr TickCount kWrapGuardStart = 4294961095u;  // within 6201 ms of the wrap
constexpr TickCount kLastSecondBeforeWrap = 4294966296u;
constexpr TickCount kLastTick = 4294967295u;
}  // namespace

bool HasNoCloseSwitch(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    // Only one leading character is dropped, so "--noclose" does not match.
    return !arg.empty() && (arg[0] == '-' || arg[0] == '/') &&
           EqualsIgnoringAsciiCase(std::string_view(arg).substr(1), "noclose");
  });
}

ClosingDecision DecideClosing(TickCount startTick, bool noClose, const std::vector<std::string>& args) {
  ClosingDecision decision;
  decision.autoClose = !noClose;
  if (decision.autoClose) {
    if (HasNoCloseSwitch(args)) {
      decision.autoClose = false;
    } else if (startTick >= kWrapGuardStart) {
      decision.warn = true;
      decision.autoClose = false;
    }
  }
  // Set even when autoClose is off. A start of 4294962096 wraps it to 0, but IsClosingTick then
  // still answers false because the guard has cleared autoClose.
  decision.closeTick = startTick + kAutoCloseDelay;  // wraps modulo 2^32
  return decision;
}

bool IsClosingTick(TickCount t, const ClosingDecision& decision) {
  return t > decision.closeTick && decision.autoClose;
}

std::string StartWarningCaption(std::string_view now) {
  return std::string(kProgramTitle) + "  -  " + std::string(now);
}

std::string StartWarningText(TickCount startTick) {
  // Whole seconds, rounded down: a start at kWrapGuardStart leaves 6200 ms and says 6.
  const TickCount secondsLeft = (kLastTick - startTick) / 1000;
  return "あと " + std::to_string(secondsLeft) + " 秒で「約 47.9 日」を迎えます。\r\n" +
         "自動終了を実行できませんので、手動で終了させて下さい。";
}

std::string TickFailureText(TickCount now, std::string_view nowToMinute) {
  if (now >= kLastSecondBeforeWrap) return "起動時間が 49.7日 を超えています。";
  return "エラーが発生しました。終了します。\r\n(現在時刻： " + std::string(nowToMinute) + ")";
}
