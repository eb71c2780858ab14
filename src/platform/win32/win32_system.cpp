// The operating system's side of the platform, on the Windows API. Texts cross
// into Windows as UTF-16 (the W calls), so Japanese reads right whatever the
// system's ANSI code page is.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdlib>
#include <memory>

#include "common/wide_text.hpp"
#include "platform/backend.hpp"
#include "platform/win32/native_window.hpp"
#include "platform/win32/system_function.hpp"

static_assert(platform::MbOk == MB_OK && platform::MbIconError == MB_ICONERROR &&
              platform::MbIconInformation == MB_ICONINFORMATION && platform::MbSetForeground == MB_SETFOREGROUND &&
              platform::MbTopmost == MB_TOPMOST && platform::SwHide == SW_HIDE);

namespace platform {

TickCount GetTickCount() { return ::GetTickCount(); }
// Asleep, the thread still answers what Windows sends it: the session's end (WM_QUERYENDSESSION,
// WM_ENDSESSION) would wait otherwise. Posted messages (keys, the timer) wait for the loop. The
// sleep ends early once the session has ended.
void Sleep(unsigned milliseconds) {
  const DWORD start = ::GetTickCount();
  for (DWORD elapsed = 0; elapsed < milliseconds && !SessionEnding(); elapsed = ::GetTickCount() - start) {
    if (MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - elapsed, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
}
void MessageBeep(unsigned type) { ::MessageBeep(type); }
void ShowWindowAsync(WindowHandle window, ShowCommand command) {
  ::ShowWindowAsync(window ? window->hwnd : nullptr, command);
}

namespace {

// The manifest asks for Common Controls 6, whose window classes (a message box's "Static" among
// them) a process has only once comctl32 is loaded and initialised. Only a box needs them, and
// most runs show none: loaded with the first box, and kept for the process's life, since the
// classes live in it.
void LoadCommonControls() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const Init init = SystemFunction<Init>(LoadLibraryW(L"comctl32.dll"), "InitCommonControlsEx");
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  if (init) init(&controls);
}

}  // namespace

int backend::ShowModalBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
  LoadCommonControls();
  return ::MessageBoxW(owner ? owner->hwnd : nullptr, Wide(text).c_str(), Wide(caption).c_str(), style);
}

// A program without a console has nowhere else to say it; at the session's end Windows ends the
// process once told, whatever box is open.
void backend::SayWithoutABox(const std::string&, const std::string&) {}
void backend::EndModalBox() {}

// The C runtime has split the command line already, for the wide entry point (-municode),
// by the rules every Windows program's argv follows.
std::vector<std::string> CommandLineArgs() {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.push_back(Utf8(__wargv[i]));
  return args;
}

NativePath ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

LocalDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

namespace {

SYSTEMTIME ToSystemTime(const LocalDateTime& when) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(when.year);
  st.wMonth = static_cast<WORD>(when.month);
  st.wDay = static_cast<WORD>(when.day);
  st.wHour = static_cast<WORD>(when.hour);
  st.wMinute = static_cast<WORD>(when.minute);
  st.wSecond = static_cast<WORD>(when.second);
  return st;
}

// Calls a Windows text getter that takes a buffer and its size, returning the text as UTF-8.
template <class Getter>
std::string LocaleText(Getter get) {
  wchar_t buffer[128];
  const int length = get(buffer, static_cast<int>(std::size(buffer)));
  return length > 0 ? Utf8(std::wstring_view(buffer, static_cast<std::size_t>(length - 1))) : std::string();
}

}  // namespace

std::string FormatShortDate(const LocalDateTime& when) {
  const SYSTEMTIME st = ToSystemTime(when);
  return LocaleText([&](wchar_t* buffer, int size) {
    return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, size, nullptr);
  });
}

std::string FormatLongTime(const LocalDateTime& when) {
  const SYSTEMTIME st = ToSystemTime(when);
  return LocaleText([&](wchar_t* buffer, int size) {
    return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, buffer, size);
  });
}

std::string DateSeparator() {
  return LocaleText(
      [](wchar_t* buffer, int size) { return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDATE, buffer, size); });
}

std::string TimeSeparator() {
  return LocaleText(
      [](wchar_t* buffer, int size) { return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, buffer, size); });
}

}  // namespace platform
