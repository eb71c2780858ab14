#include "clock/closing_rules.hpp"

#include <algorithm>

#include "clock/uptime_caption.hpp"
#include "common/ascii_text.hpp"
#include "platform/date_time_text.hpp"
#include "shell/Unit1.hpp"

namespace {
constexpr TickCount kAutoCloseDelay = 5200;
constexpr TickCount kWrapGuardStart = 4294961095u;    // within 6201 ms of the wrap
constexpr TickCount kLastSecondBeforeWrap = 4294966296u;
constexpr TickCount kLastTick = 4294967295u;
constexpr unsigned kPauseBeforeClose = 1000;
constexpr const char* kTitle = "Tiverlank";

}  // namespace

bool HasNoCloseSwitch(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return !arg.empty() && (arg[0] == '-' || arg[0] == '/') && EqualsIgnoringAsciiCase(std::string_view(arg).substr(1), "noclose");
  });
}

std::string StartWarningCaption(const platform::LocalDateTime& now) {
  return std::string(kTitle) + "  -  " + platform::DateTimeToStr(now);
}

std::string StartWarningText(TickCount startTick) {
  const TickCount secondsLeft = (kLastTick - startTick) / 1000;
  return "あと " + std::to_string(secondsLeft) + " 秒で「約 47.9 日」を迎えます。\r\n" +
         "自動終了を実行できませんので、手動で終了させて下さい。";
}

std::string TickFailureText(TickCount now, const platform::LocalDateTime& when) {
  if (now >= kLastSecondBeforeWrap) return "起動時間が 49.7日 を超えています。";
  return "エラーが発生しました。終了します。\r\n(現在時刻： " + platform::FormatDateTimeToMinute(when) + ")";
}

void MakeClosingDecision() {
  StartTick = platform::GetTickCount();
  AutoClose = !NoClose;
  if (AutoClose) {
    if (HasNoCloseSwitch(platform::CommandLineArgs())) {
      AutoClose = false;
    } else if (StartTick >= kWrapGuardStart) {
      ShowMessageBox(StartWarningText(StartTick), 'i', StartWarningCaption(platform::Now()));
      AutoClose = false;
    }
  }
  CloseTick = StartTick + kAutoCloseDelay;  // wraps modulo 2^32
  ClosingDecided = true;
}

void ApplyTickRule() {
  if (!ClosingDecided) return;
  try {
    const TickCount t = platform::GetTickCount();
    if (t > CloseTick && AutoClose) {
      Form1->Timer1.SetEnabled(false);
      platform::Application.ProcessMessages();
      platform::Sleep(kPauseBeforeClose);  // the last caption stays, frozen
      Form1->Close();
      return;
    }
    const std::string caption = UptimeCaption(t, DayText);
    if (Form1->Caption() != caption) Form1->SetCaption(caption);
    return;
  } catch (...) {
    Form1->Timer1.SetEnabled(false);
    ShowMessageBox(TickFailureText(platform::GetTickCount(), platform::Now()), 'e', kTitle);
  }
  Form1->Close();
}
