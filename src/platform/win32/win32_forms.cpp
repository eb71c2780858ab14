// The application object, the form and the timer on plain Win32 windows.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/wide_text.hpp"
#include "platform/backend.hpp"
#include "platform/win32/native_window.hpp"
#include "platform/win32/system_function.hpp"

namespace platform {

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kTimerClass[] = L"TTimerWindow";
constexpr int kMainIcon = 1;

constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

NativeWindow applicationWindow{nullptr};

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterClassOnce(const wchar_t* name, WNDPROC procedure, bool withIcon) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(Instance(), name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (withIcon) {
    wc.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(kMainIcon));
    wc.hIconSm = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kMainIcon), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  }
  RegisterClassExW(&wc);
}

// The window system refused: say so with its reason.
[[noreturn]] void Refused(const char* what) {
  throw WindowSystemError(std::string(what) + "\r\n" + WindowsErrorText(GetLastError()));
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Per-monitor DPI awareness, from Windows 10 1607 (per-thread contexts) and 1703 (the
// process-wide v2 context); resolved at run time so the program still starts on Windows 7,
// where it stays DPI-unaware as before.
using DpiContext = HANDLE;
const DpiContext kUnaware = reinterpret_cast<DpiContext>(-1);
const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(-4);
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

struct DpiApi {
  DpiContext(WINAPI* setThreadContext)(DpiContext) = nullptr;
  DpiContext(WINAPI* getThreadContext)() = nullptr;
  BOOL(WINAPI* contextsEqual)(DpiContext, DpiContext) = nullptr;
  BOOL(WINAPI* setProcessContext)(DpiContext) = nullptr;
  UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;

  DpiApi() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    Resolve(user32, "SetThreadDpiAwarenessContext", setThreadContext);
    Resolve(user32, "GetThreadDpiAwarenessContext", getThreadContext);
    Resolve(user32, "AreDpiAwarenessContextsEqual", contextsEqual);
    Resolve(user32, "SetProcessDpiAwarenessContext", setProcessContext);
    Resolve(user32, "GetDpiForWindow", dpiForWindow);
    Resolve(user32, "AdjustWindowRectExForDpi", adjustForDpi);
  }
  template <class F>
  static void Resolve(HMODULE module, const char* name, F& function) {
    function = SystemFunction<F>(module, name);
  }
  bool ThreadIsUnaware() const {
    return getThreadContext && contextsEqual && contextsEqual(getThreadContext(), kUnaware);
  }
};
const DpiApi dpi;

// Whether Windows has snapped the window to a side or corner (Windows 10 1903 on; resolved at run
// time, so that the program still starts on older Windows, which has no such call).
bool Snapped(HWND hwnd) {
  using IsArranged = BOOL(WINAPI*)(HWND);
  static const IsArranged isArranged = SystemFunction<IsArranged>(GetModuleHandleW(L"user32.dll"), "IsWindowArranged");
  return isArranged && isArranged(hwnd);
}

// While it lives, the thread reads and sets window places in the 96-DPI pixels a
// DPI-unaware program sees, which is what the settings file stores; Windows maps
// them to the display's pixels.
class LogicalPixels {
 public:
  LogicalPixels() : previous_(dpi.setThreadContext ? dpi.setThreadContext(kUnaware) : nullptr) {}
  LogicalPixels(const LogicalPixels&) = delete;
  LogicalPixels& operator=(const LogicalPixels&) = delete;
  ~LogicalPixels() {
    if (previous_) dpi.setThreadContext(previous_);
  }

 private:
  DpiContext previous_;
};

// A window's place and outer size.
struct Bounds {
  int left, top, width, height;
};

Bounds WindowBounds(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

ShiftState CurrentShiftState() {
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  return {down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU)};
}

}  // namespace

// ---- form ----

struct TForm::Impl {
  TForm* form;
  HWND hwnd = nullptr;
  NativeWindow native{nullptr};
  int maxHeight = 0;  // 0: no limit

  // The outer height of this window with no client area: its frame and title bar, in
  // the pixels of the thread's DPI context (the display's, unless it reads 96-DPI pixels).
  int FrameHeight() const {
    RECT r{0, 0, 100, 0};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    if (dpi.adjustForDpi && dpi.dpiForWindow && !dpi.ThreadIsUnaware()) {
      dpi.adjustForDpi(&r, style, FALSE, exStyle, dpi.dpiForWindow(hwnd));
    } else {
      AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
    return r.bottom - r.top;
  }
  int HeightLimit() const { return maxHeight > 0 ? std::max(maxHeight, FrameHeight()) : 0; }

  // The settings file's place and width: 96-DPI pixels at any scaling. Maximised, minimised or
  // snapped, the window's own place, which it takes back when restored: a size Windows imposed is
  // not the user's.
  Bounds Logical() const {
    const LogicalPixels logical;
    if (!IsZoomed(hwnd) && !IsIconic(hwnd) && !Snapped(hwnd)) return WindowBounds(hwnd);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd, &placement)) return WindowBounds(hwnd);
    // In the work area's coordinates (the screen's less a taskbar at its top or left).
    const RECT& r = placement.rcNormalPosition;
    POINT offset{0, 0};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor))
      offset = {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
    return {r.left + offset.x, r.top + offset.y, r.right - r.left, r.bottom - r.top};
  }
  void ChangeLogical(int Bounds::*field, int value) {
    const LogicalPixels logical;
    Bounds bounds = WindowBounds(hwnd);
    bounds.*field = value;
    Move(bounds);
  }

  void Move(const Bounds& b) {
    SetWindowPos(hwnd, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->hwnd = hwnd;
      self->native.hwnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->OnMessage(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
  }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_GETMINMAXINFO:
        if (const int limit = HeightLimit()) {
          auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
          info->ptMaxTrackSize.y = limit;
          info->ptMaxSize.y = limit;
        }
        return 0;
      case WM_NCHITTEST: {
        // Its height is fixed: the top and bottom borders size nothing, and a corner widens as the
        // side it is on does (Windows offers a rectangle a pixel taller at the top there, and the
        // height limit would keep the new top: the bar crept up at each widening).
        const LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
        switch (hit) {
          case HTTOP:
          case HTBOTTOM: return HTBORDER;
          case HTTOPLEFT:
          case HTBOTTOMLEFT: return HTLEFT;
          case HTTOPRIGHT:
          case HTBOTTOMRIGHT: return HTRIGHT;
          default: return hit;
        }
      }
      case WM_SIZING: {
        // Widened by a side, the bar keeps its top and height whatever rectangle is offered.
        auto* offered = reinterpret_cast<RECT*>(lParam);
        RECT now{};
        GetWindowRect(hwnd, &now);
        offered->top = now.top;
        offered->bottom = now.bottom;
        return TRUE;
      }
      case WM_WINDOWPOSCHANGING: {
        // The height limit holds for every resize, not only the user's dragging.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOSIZE)) {
          if (const int limit = HeightLimit()) pos->cy = std::min(pos->cy, limit);
        }
        break;
      }
      case kDpiChanged: {
        // Moved to a display of another scale: take the place and size Windows suggests.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        Move({suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top});
        return 0;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        DeliverKeyUp(*form, static_cast<unsigned short>(wParam), CurrentShiftState());
        break;
      case WM_CLOSE:
        form->Close();
        return 0;
      // Windows ends the process once the session's end has been told: the settings are written first.
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (wParam) EndSession();
        return 0;
      case WM_NCDESTROY: {
        const HWND dying = hwnd;
        SetWindowLongPtrW(dying, GWLP_USERDATA, 0);
        hwnd = nullptr;
        native.hwnd = nullptr;
        return DefWindowProcW(dying, message, wParam, lParam);
      }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TForm::TForm(const FormDescription& description)
    : description_(description), impl_(std::make_unique<Impl>(Impl{this})) {
  const std::wstring className = Wide(description.className);
  RegisterClassOnce(className.c_str(), &Impl::Procedure, true);
  const DWORD exStyle = description.stayOnTop ? WS_EX_TOPMOST : 0;
  RECT r{description.left, description.top, description.left + description.clientWidth,
         description.top + description.clientHeight};
  AdjustWindowRectEx(&r, kFormStyle, FALSE, exStyle);
  if (!CreateWindowExW(exStyle, className.c_str(), Wide(description.caption).c_str(), kFormStyle, description.left,
                       description.top, r.right - r.left, r.bottom - r.top, applicationWindow.hwnd, nullptr, Instance(),
                       impl_.get()))
    Refused("ウィンドウを作成できません。");
}

TForm::~TForm() {
  if (impl_->hwnd) ::DestroyWindow(impl_->hwnd);
}

std::string TForm::Caption() const {
  const int length = GetWindowTextLengthW(impl_->hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(impl_->hwnd, text.data(), length + 1)));
  return Utf8(text);
}
void TForm::SetCaption(std::string_view caption) { SetWindowTextW(impl_->hwnd, Wide(caption).c_str()); }

int TForm::Left() const { return impl_->Logical().left; }
int TForm::Top() const { return impl_->Logical().top; }
int TForm::Width() const { return impl_->Logical().width; }
void TForm::SetLeft(int left) { impl_->ChangeLogical(&Bounds::left, left); }
void TForm::SetTop(int top) { impl_->ChangeLogical(&Bounds::top, top); }
void TForm::SetWidth(int width) { impl_->ChangeLogical(&Bounds::width, width); }
int TForm::StartWidth(int designed, std::string_view) const { return designed; }
void TForm::SetClientHeight(int height) {
  RECT client{};
  GetClientRect(impl_->hwnd, &client);
  Bounds bounds = WindowBounds(impl_->hwnd);
  bounds.height += height - (client.bottom - client.top);
  impl_->Move(bounds);
}
void TForm::SetMaxHeight(int height) {
  impl_->maxHeight = height;
  impl_->Move(WindowBounds(impl_->hwnd));  // applies the limit now
}

bool TForm::Visible() const { return IsWindowVisible(impl_->hwnd) != 0; }
// A form whose window is gone (closed at the session's end during the hide) shows nothing.
void TForm::Show() {
  if (impl_->hwnd) ShowWindow(impl_->hwnd, SW_SHOW);
}
void TForm::Hide() { ShowWindow(impl_->hwnd, SW_HIDE); }
void TForm::BringToFront() {
  if (!impl_->hwnd) return;
  SetWindowPos(impl_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(impl_->hwnd);
}
void TForm::DestroyNativeWindow() {
  if (impl_->hwnd) ::DestroyWindow(impl_->hwnd);
}
WindowHandle TForm::Handle() const { return &impl_->native; }

// ---- timer ----

struct TTimer::Impl {
  TTimer* timer;
  unsigned interval;
  bool enabled;
  HWND hwnd = nullptr;

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self && self->enabled) DeliverTimerEvent(*self->timer);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TTimer::TTimer(unsigned interval, bool enabled) : impl_(std::make_unique<Impl>(Impl{this, interval, false})) {
  RegisterClassOnce(kTimerClass, &Impl::Procedure, false);
  impl_->hwnd = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr);
  if (!impl_->hwnd) Refused("タイマーを作成できません。");
  SetWindowLongPtrW(impl_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
  SetEnabled(enabled);
}

TTimer::~TTimer() { ::DestroyWindow(impl_->hwnd); }

bool TTimer::Enabled() const { return impl_->enabled; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled == impl_->enabled) return;
  impl_->enabled = enabled;
  if (enabled) {
    if (!SetTimer(impl_->hwnd, 1, impl_->interval, nullptr)) {
      impl_->enabled = false;
      Refused("タイマーを作成できません。");
    }
  } else {
    KillTimer(impl_->hwnd, 1);
  }
}
// Every interval ticks here.
void TTimer::TickAfter(unsigned) {}

// ---- application ----

namespace backend {

void Start() {
  // Crisp text at any scaling where Windows can also give the program 96-DPI places.
  if (dpi.setThreadContext && dpi.setProcessContext) dpi.setProcessContext(kPerMonitorAwareV2);
  RegisterClassOnce(kApplicationClass, &ApplicationProc, true);
  // The application's own window: it owns the forms and would carry the taskbar button.
  // It is never shown, so no button flashes up before the form's start-up hides it. It
  // sits at the screen's centre, with no size: a message box it owns centres on it.
  applicationWindow.hwnd = CreateWindowExW(
      0, kApplicationClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, GetSystemMetrics(SM_CXSCREEN) / 2,
      GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, Instance(), nullptr);
  if (!applicationWindow.hwnd) Refused("ウィンドウを作成できません。");
}

NativeWindow* ApplicationWindow() { return &applicationWindow; }

void SetApplicationTitle(const std::string& title) { SetWindowTextW(applicationWindow.hwnd, Wide(title).c_str()); }

void RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void QuitLoop() { PostQuitMessage(0); }

void ProcessPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the main loop
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Finish() {
  if (applicationWindow.hwnd) ::DestroyWindow(applicationWindow.hwnd);
  applicationWindow.hwnd = nullptr;
}

}  // namespace backend

}  // namespace platform
