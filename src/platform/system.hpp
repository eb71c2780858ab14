#pragma once
// What the program takes from the operating system. Each backend (win32, gtk,
// sim) implements these; the one linked in decides which is used.
#include <string>
#include <vector>

#include "common/native_path.hpp"
#include "common/tick_count.hpp"

namespace platform {

// A window of the backend's own: the application's hidden top-level window or a
// form. Each backend defines NativeWindow, so no other pointer converts to a handle.
struct NativeWindow;
using WindowHandle = NativeWindow*;

// Message box styles and ShowWindow commands, with the Windows API's values.
enum MessageBoxStyle : unsigned {
  MbOk = 0x0,
  MbIconError = 0x10,
  MbIconInformation = 0x40,
  MbSetForeground = 0x10000,
  MbTopmost = 0x40000,
};
enum ShowCommand : int { SwHide = 0 };

TickCount GetTickCount();
// Blocks the thread; cut short when the session ends meanwhile, which is then answered.
void Sleep(unsigned milliseconds);
void MessageBeep(unsigned type);
void ShowWindowAsync(WindowHandle window, ShowCommand command);

// A modal box with `text` and `caption` (UTF-8, CR LF between lines), owned by
// `owner` (or by none); returns the button pressed. Once the session is ending no box
// holds it up: the text goes where the backend can put it without one (the terminal on
// Linux), and the box counts as cancelled (2).
int ModalMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style);

// The arguments after the program's own path, UTF-8.
std::vector<std::string> CommandLineArgs();
NativePath ExecutablePath();

struct LocalDateTime {
  int year, month, day, hour, minute, second;
};
LocalDateTime Now();

// The user's locale.
std::string FormatShortDate(const LocalDateTime& when);
std::string FormatLongTime(const LocalDateTime& when);
std::string DateSeparator();
std::string TimeSeparator();

}  // namespace platform
