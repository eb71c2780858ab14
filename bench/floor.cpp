// The floor Tiverlank.exe is measured against: a window that does nothing but
// set its title from the tick counter every 10 ms, after the one start beep the program makes
// by default (the same call).
#include <windows.h>

#include <cwchar>

namespace {
LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    wchar_t title[32];
    std::swprintf(title, 32, L"%lu", GetTickCount());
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
