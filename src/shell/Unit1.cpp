#include "shell/Unit1.hpp"

#include "Unit1_form.hpp"
#include "clock/closing_rules.hpp"
#include "clock/uptime_caption.hpp"
#include "common/program_title.hpp"
#include "platform/date_time_text.hpp"
#include "settings/file_io.hpp"
#include "settings/settings_file.hpp"

TForm1* Form1 = nullptr;

bool NoBeep = false;
bool NoClose = false;
TickCount StartTick = 0;
bool AutoClose = false;
TickCount CloseTick = 0;
std::string DayText;
bool ClosingDecided = false;
bool SettingsUnreadable = false;
NativePath SettingsFile;

void InitializeUnit1() {
  NoBeep = false;
  NoClose = false;
  StartTick = 0;
  AutoClose = false;
  CloseTick = 0;
  DayText.clear();
  ClosingDecided = false;
  SettingsUnreadable = false;
  SettingsFile.clear();
}

namespace {
// Windows names a letter key by its capital's character code: 'H' is 72.
constexpr unsigned short kKeyH = 'H';
constexpr unsigned kHiddenFor = 8000;
constexpr char kCannotRead[] = "設定ファイルを読み込めません。既定の設定で起動します。";
constexpr char kCannotSave[] = "設定ファイルを保存できません。";

std::string DescribeFailure(const char* what, const FileError& e) {
  return std::string(what) + "\r\n" + PathToUtf8(e.file()) + "\r\n" + e.reason();
}

std::string DescribeFailure(const char* what, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FileError& e) {
    return DescribeFailure(what, e);
  } catch (const std::exception& e) {
    return std::string(what) + "\r\n" + e.what();
  } catch (...) {
    return what;
  }
}
}  // namespace

int ShowMessageBox(std::string text, char kind, const std::string& caption) {
  unsigned style = platform::MbTopmost | platform::MbSetForeground;
  if (kind == 'e') {
    style |= platform::MbIconError;
  } else if (kind == 'i') {
    style |= platform::MbIconInformation;
  } else {
    text = "エラー：アイコンの指定ミス";
  }
  return platform::ModalMessageBox(platform::Application.Handle(), text, caption, style);
}

void MakeClosingDecision() {
  StartTick = platform::GetTickCount();
  const ClosingDecision decision = DecideClosing(StartTick, NoClose, platform::CommandLineArgs());
  if (decision.warn) {
    ShowMessageBox(StartWarningText(StartTick), 'i', StartWarningCaption(platform::DateTimeToStr(platform::Now())));
  }
  AutoClose = decision.autoClose;
  CloseTick = decision.closeTick;
  ClosingDecided = true;
  // The close falls due on the first tick above CloseTick, even where nothing is drawn then.
  if (AutoClose) Form1->Timer1.TickAfter(CloseTick - StartTick + 1);
}

void ApplyTickRule() {
  if (!ClosingDecided) return;
  try {
    const TickCount t = platform::GetTickCount();
    if (IsClosingTick(t, {AutoClose, CloseTick})) {
      Form1->Timer1.SetEnabled(false);
      // The last caption reaches the screen before the thread sleeps, and stays there, frozen.
      platform::Application.ProcessMessages();
      platform::Sleep(kPauseBeforeClose);
      Form1->Close();
      return;
    }
    const std::string caption = UptimeCaption(t, DayText);
    if (Form1->Caption() != caption) Form1->SetCaption(caption);
    return;
  } catch (...) {
    Form1->Timer1.SetEnabled(false);
    const TickCount now = platform::GetTickCount();
    ShowMessageBox(TickFailureText(now, platform::FormatDateTimeToMinute(platform::Now())), 'e', kProgramTitle);
  }
  Form1->Close();
}

TForm1::TForm1() : platform::TForm(kTForm1Form), Timer1(kTimer1Interval, kTimer1Enabled) {
  OnCreate = [this] { FormCreate(); };
  OnClose = [this] { FormClose(); };
  OnKeyUp = [this](unsigned short key, platform::ShiftState shift) { FormKeyUp(key, shift); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
}

void TForm1::FormCreate() {
  // Nothing but the title bar: no client area, and no taller than that (a height of 1
  // is below any title bar, so the limit is the bar's own height).
  SetClientHeight(0);
  SetMaxHeight(1);

  Settings defaults;
  defaults.Width = StartWidth(defaults.Width, LongestCaption());
  Settings settings;
  try {
    // Worked out once: by the close, the program's file may have been replaced (an upgrade
    // while it runs), and its path then names something else.
    SettingsFile = SettingsFileFor(platform::ExecutablePath());
    settings = ReadSettings(SettingsFile, defaults);
  } catch (...) {
    // Go on with the defaults so the window still ticks and closes, and keep the file as it is.
    settings = defaults;
    SettingsUnreadable = true;
    ShowMessageBox(DescribeFailure(kCannotRead, std::current_exception()), 'e', kProgramTitle);
  }
  SetLeft(settings.PosX);
  SetTop(settings.PosY);
  SetWidth(settings.Width);
  NoBeep = settings.NoBeep;
  NoClose = settings.NoClose;

  MakeClosingDecision();

  platform::ShowWindowAsync(platform::Application.Handle(), platform::SwHide);
  if (!NoBeep) platform::MessageBeep(platform::MbOk);
}

void TForm1::FormClose() {
  if (SettingsUnreadable) return;
  try {
    WriteSettings(SettingsFile, Settings{Left(), Top(), Width(), NoBeep, NoClose});
  } catch (...) {
    // Whatever went wrong, the window must still be able to close.
    ShowMessageBox(DescribeFailure(kCannotSave, std::current_exception()), 'e', kProgramTitle);
  }
}

void TForm1::Timer1Timer() { ApplyTickRule(); }

void TForm1::FormKeyUp(unsigned short key, platform::ShiftState shift) {
  if (key != kKeyH || shift != platform::ShiftState{.ctrl = true}) return;
  if (!Visible()) return;
  Hide();
  platform::Sleep(kHiddenFor);
  Show();
  BringToFront();
}
