#include "shell/Unit1.hpp"

#include "Unit1_form.hpp"
#include "clock/closing_rules.hpp"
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

namespace {
constexpr unsigned short kKeyH = 72;
constexpr unsigned kHiddenFor = 8000;
constexpr const char* kTitle = "Tiverlank";

std::filesystem::path SettingsPath() { return SettingsPathFor(platform::ExecutablePath()); }

std::string DescribeFailure(const char* what, const FileError& e) {
  return std::string(what) + "\r\n" + PathToUtf8(e.file()) + "\r\n" + e.reason();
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

TForm1::TForm1() : platform::TForm(kTForm1Form), Timer1(kTimer1Interval, kTimer1Enabled) {
  OnCreate = [this] { FormCreate(); };
  OnClose = [this] { FormClose(); };
  OnKeyUp = [this](unsigned short key, platform::ShiftState shift) { FormKeyUp(key, shift); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
}

void TForm1::FormCreate() {
  SetClientHeight(0);
  SetMaxHeight(1);

  Settings settings;
  try {
    settings = ReadSettings(SettingsPath());
  } catch (const FileError& e) {
    // Go on with the defaults so the window still ticks and closes, and keep the file as it is.
    SettingsUnreadable = true;
    ShowMessageBox(DescribeFailure("設定ファイルを読み込めません。既定の設定で起動します。", e), 'e', kTitle);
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
    WriteSettings(SettingsPath(), Settings{Left(), Top(), Width(), NoBeep, NoClose});
  } catch (const FileError& e) {
    ShowMessageBox(DescribeFailure("設定ファイルを保存できません。", e), 'e', kTitle);
  } catch (const std::exception& e) {
    // Whatever went wrong, the window must still be able to close.
    ShowMessageBox(std::string("設定ファイルを保存できません。\r\n") + e.what(), 'e', kTitle);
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
