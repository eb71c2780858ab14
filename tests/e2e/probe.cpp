// A Windows-side helper of the end-to-end tests: it reads the state of other
// programs' windows and files and acts on them, printing UTF-8 lines.
//   probe windows                  one line a top-level window: tab-separated fields
//   probe close HWND | ok HWND      posts WM_CLOSE / presses a dialog's OK button
//   probe setpos HWND X Y W H       moves and sizes a window as a user's drag would
//   probe metric INDEX              what GetSystemMetrics says for INDEX (Wine's figures vary by version)
//   probe version EXE | icon EXE    the version record's entries / the icons' sizes and colours
//   probe lock FILE MS              holds FILE open, sharing nothing, for MS ms
//   probe keep-desktop              keeps a hidden window open until ended, so that Wine's
//                                   virtual desktop stays up between the test programs
//   probe resources PID             handle count, GDI and USER objects, working set (KiB)
//   probe watch uptime|digits MS    says "ready", then "seen" the moment a visible
//                                   window's title is an uptime caption (or all digits)
//   probe titles CLASS MS           says "ready", then, polling every millisecond for up to MS ms,
//                                   "TICK<tab>TITLE" for each new title of the window of CLASS
//                                   and "gone<tab>TICK" once the window that was there is gone
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/wide_text.hpp"

namespace {

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", value);
  return text;
}

// InternalGetWindowText never sends a message, so a busy or sleeping program cannot block the probe.
std::string Text(HWND hwnd) {
  wchar_t buffer[1024];
  const int length = InternalGetWindowText(hwnd, buffer, 1024);
  return Utf8(std::wstring_view(buffer, static_cast<std::size_t>(length)));
}

std::string ClassOf(HWND hwnd) {
  wchar_t buffer[256];
  const int length = GetClassNameW(hwnd, buffer, 256);
  return Utf8(std::wstring_view(buffer, static_cast<std::size_t>(length)));
}

// A message box's texts live in its Static children; one of them holds the icon.
std::string DialogTexts(HWND dialog) {
  std::string texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != "Static") continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      texts += "[icon]";
    } else {
      std::string text = Text(child);
      for (char& c : text)
        if (c == '\n') c = '|';
      std::erase(text, '\r');
      texts += text;
    }
    texts += "\x1f";
  }
  return texts;
}

BOOL CALLBACK ListWindow(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  RECT r{}, c{};
  GetWindowRect(hwnd, &r);
  GetClientRect(hwnd, &c);
  const std::string cls = ClassOf(hwnd);
  Print(Hex(reinterpret_cast<UINT_PTR>(hwnd)) + "\t" + std::to_string(pid) + "\t" + cls + "\t" +
        std::to_string(IsWindowVisible(hwnd) ? 1 : 0) + "\t" +
        Hex(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))) + "\t" +
        Hex(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))) + "\t" +
        Hex(reinterpret_cast<UINT_PTR>(GetWindow(hwnd, GW_OWNER))) + "\t" + std::to_string(r.left) + "\t" +
        std::to_string(r.top) + "\t" + std::to_string(r.right) + "\t" + std::to_string(r.bottom) + "\t" +
        std::to_string(c.right) + "\t" + std::to_string(c.bottom) + "\t" + Text(hwnd) + "\t" +
        (cls == "#32770" ? DialogTexts(hwnd) : std::string()));
  return TRUE;
}

HWND ParseWindow(const wchar_t* text) { return reinterpret_cast<HWND>(std::wcstoull(text, nullptr, 16)); }

int Version(const wchar_t* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  if (!size) return 1;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(exe, 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    Print("FixedFileVersion=" + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
          std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
          std::to_string(LOWORD(fixed->dwFileVersionLS)));
  }
  WORD* translation = nullptr;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
      length >= 4) {
    Print("Translation=" + Hex(translation[0]) + "," + std::to_string(translation[1]));
  }
  for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                             L"OriginalFilename", L"ProductName", L"ProductVersion", L"Usage"}) {
    wchar_t* value = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041103a4\\") + key;
    if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && length)
      Print(Utf8(key) + "=" + Utf8(std::wstring_view(value, length - 1)));
  }
  return 0;
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colorCount, reserved;
  WORD planes, bitCount;
  DWORD bytesInRes;
  WORD id;
};
struct GroupIconDir {
  WORD reserved, type, count;
  GroupIconEntry entries[1];
};
#pragma pack(pop)

BOOL CALLBACK ListIconGroup(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR) {
  HRSRC found = FindResourceW(module, name, type);
  const auto* dir = static_cast<const GroupIconDir*>(LockResource(LoadResource(module, found)));
  for (WORD i = 0; dir && i < dir->count; ++i) {
    const GroupIconEntry& e = dir->entries[i];
    Print("icon " + std::to_string(e.width) + "x" + std::to_string(e.height) +
          " colours=" + std::to_string(e.colorCount) + " bits=" + std::to_string(e.bitCount));
  }
  return TRUE;
}

int Icon(const wchar_t* exe) {
  HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(14), ListIconGroup, 0);  // RT_GROUP_ICON
  FreeLibrary(module);
  return 0;
}

struct Watch {
  std::regex pattern;
  bool seen = false;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM parameter) {
  auto* watch = reinterpret_cast<Watch*>(parameter);
  if (IsWindowVisible(hwnd) && std::regex_match(Text(hwnd), watch->pattern)) {
    watch->seen = true;
    return FALSE;
  }
  return TRUE;
}

int WatchFor(const std::wstring& kind, DWORD timeout) {
  Watch watch{std::regex(kind == L"digits" ? "[0-9]+" : "([0-9]+days? \\+ )?[0-9]+:[0-9]{2} [0-9]{2}\\.[0-9]{2}")};
  Print("ready");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout) {
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&watch));
    if (watch.seen) {
      Print("seen");
      std::fflush(stdout);
      return 0;
    }
    Sleep(1);
  }
  return 1;
}

// Titles as the program shows them, each with the tick it was first seen at: the program's
// own timing, whatever the speed of the machine or emulator it runs on.
int RecordTitles(const wchar_t* windowClass, DWORD timeout) {
  Print("ready");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  bool appeared = false;
  std::string last;
  while (GetTickCount() - start < timeout) {
    const HWND hwnd = FindWindowW(windowClass, nullptr);
    if (!hwnd) {
      if (appeared) {
        Print("gone\t" + std::to_string(GetTickCount()));
        return 0;
      }
    } else {
      appeared = true;
      const std::string title = Text(hwnd);
      // Read after the title: one read before could be older than a title set in between.
      const DWORD tick = GetTickCount();
      if (title != last) {
        Print(std::to_string(tick) + "\t" + title);
        std::fflush(stdout);
        last = title;
      }
    }
    Sleep(1);
  }
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  // Places and sizes in the display's own pixels, whatever the scaling: Wine 10 gives a program
  // that declares nothing 96-DPI coordinates.
  SetProcessDPIAware();
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows") {
    Print("tick\t" + std::to_string(GetTickCount()));
    EnumWindows(ListWindow, 0);
    Print("tick\t" + std::to_string(GetTickCount()));
    return 0;
  }
  if (command == L"close" && argc == 3) return PostMessageW(ParseWindow(argv[2]), WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == L"ok" && argc == 3) return PostMessageW(ParseWindow(argv[2]), WM_COMMAND, IDOK, 0) ? 0 : 1;
  if (command == L"setpos" && argc == 7) {
    return SetWindowPos(ParseWindow(argv[2]), nullptr, _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]),
                        SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
  }
  if (command == L"endsession" && argc == 4) {
    // As Windows tells a window of the session's end: asked first, then told whether it ends
    // (1) or was cancelled (0). Prints the answer to the question, or "timeout" where the window
    // gave none within the 5 s Windows waits before it calls a program hung.
    const HWND window = ParseWindow(argv[2]);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &answer)) {
      Print("timeout");
      return 1;
    }
    Print(answer ? "yes" : "no");
    SendMessageTimeoutW(window, WM_ENDSESSION, static_cast<WPARAM>(_wtoi(argv[3])), ENDSESSION_LOGOFF, SMTO_BLOCK,
                        5000, &answer);
    return 0;
  }
  // As the window system maximises a window of itself (a Linux window manager's own button, Windows' snapping).
  if (command == L"maximize" && argc == 3) return ShowWindowAsync(ParseWindow(argv[2]), SW_MAXIMIZE) ? 0 : 1;
  if (command == L"metric" && argc == 3) {
    Print(std::to_string(GetSystemMetrics(_wtoi(argv[2]))));
    return 0;
  }
  if (command == L"version" && argc == 3) return Version(argv[2]);
  if (command == L"icon" && argc == 3) return Icon(argv[2]);
  if (command == L"keep-desktop") {
    // Wine ends its desktop process once the last window on it closes, and a program started
    // just then loses its windows with it; one window kept here holds the desktop up.
    CreateWindowExW(0, L"Static", L"tiverlank tests", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  if (command == L"resources" && argc == 3) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(_wtoi(argv[2])));
    if (!process) return 1;
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    K32GetProcessMemoryInfo(process, &memory, sizeof memory);
    Print("handles=" + std::to_string(handles) + " gdi=" + std::to_string(GetGuiResources(process, GR_GDIOBJECTS)) +
          " user=" + std::to_string(GetGuiResources(process, GR_USEROBJECTS)) +
          " working_set_kib=" + std::to_string(memory.WorkingSetSize / 1024) +
          " peak_working_set_kib=" + std::to_string(memory.PeakWorkingSetSize / 1024));
    CloseHandle(process);
    return 0;
  }
  if (command == L"titles" && argc == 4) return RecordTitles(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
  if (command == L"watch" && argc == 4) return WatchFor(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
  if (command == L"lock" && argc == 4) {
    HANDLE h = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    Print("locked");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    CloseHandle(h);
    return 0;
  }
  std::fputs(
      "usage: probe windows | close HWND | ok HWND | setpos HWND X Y W H | metric INDEX | version EXE | icon EXE |"
      " lock FILE MS |"
      " titles CLASS MS\n",
      stderr);
  return 2;
}
