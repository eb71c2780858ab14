#pragma once
#include <windows.h>

namespace platform {
// A window handle on Windows: the application's window or a form's.
struct NativeWindow {
  HWND hwnd;
};
}  // namespace platform
