// The floor Tiverlank.exe is measured against: a window that does nothing but set its title from
// the tick counter every 10 ms, a caption of the program's form and length ("1:46 36.30", a day
// count after the first day), after the one start beep the program makes by default (the same
// call). Windows draws the title, so a caption of another length would measure text, not programs.
#include <windows.h>

#include <cwchar>

namespace {
LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    const unsigned long t = GetTickCount(), day = 86400000, rest = t % day;
    wchar_t title[48];
    int written = t >= day ? std::swprintf(title, 48, L"%lu%ls + ", t / day, t >= 2 * day ? L"days" : L"day") : 0;
    std::swprintf(title + written, 48 - written, L"%lu:%02lu %02lu.%02lu", rest / 3600000, rest / 60000 % 60,
                  rest / 1000 % 60, rest % 1000 / 10);
    SetWindowTextW(hwnd, title);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.lpszClassName = L"Floor";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"Floor", L"Floor", WS_CAPTION | WS_SYSMENU, 400, 300, 112, 27, nullptr,
                              nullptr, instance, nullptr);
  MessageBeep(MB_OK);
  ShowWindow(hwnd, SW_SHOW);
  SetTimer(hwnd, 1, 10, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
