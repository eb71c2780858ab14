// The application object, the form and the timer on plain Win32 windows.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/dispatch.hpp"
#include "platform/forms.hpp"
#include "platform/win32/wide_text.hpp"

namespace platform {

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kTimerClass[] = L"TTimerWindow";
constexpr int kMainIcon = 1;

constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

HWND applicationWindow = nullptr;
HWND mainFormWindow = nullptr;
std::vector<std::unique_ptr<TForm>> forms;
std::function<void()> onFormsFreed;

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

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

ShiftState CurrentShiftState() {
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  return {down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU)};
}

}  // namespace

// ---- form ----

struct TForm::Impl {
  TForm* form;
  FormDescription description;
  HWND hwnd = nullptr;
  int maxHeight = 0;  // 0: no limit

  // The outer height of this window with no client area: its frame and title bar.
  int FrameHeight() const {
    RECT r{0, 0, 100, 0};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return r.bottom - r.top;
  }
  int HeightLimit() const { return maxHeight > 0 ? std::max(maxHeight, FrameHeight()) : 0; }

  void Move(int left, int top, int width, int height) {
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->hwnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_GETMINMAXINFO:
        if (const int limit = HeightLimit()) {
          auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
          info->ptMaxTrackSize.y = limit;
          info->ptMaxSize.y = limit;
        }
        return 0;
      case WM_WINDOWPOSCHANGING: {
        // The height limit holds for every resize, not only the user's dragging.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOSIZE)) {
          if (const int limit = HeightLimit()) pos->cy = std::min(pos->cy, limit);
        }
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (form->OnKeyUp) Dispatch([&] { form->OnKeyUp(static_cast<unsigned short>(wParam), CurrentShiftState()); });
        break;
      case WM_CLOSE:
        if (form->OnClose) Dispatch([&] { form->OnClose(); });
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        if (hwnd == mainFormWindow) PostQuitMessage(0);
        break;
      case WM_NCDESTROY: {
        const HWND dying = hwnd;
        SetWindowLongPtrW(dying, GWLP_USERDATA, 0);
        hwnd = nullptr;
        return DefWindowProcW(dying, message, wParam, lParam);
      }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TForm::TForm(const FormDescription& description) : impl_(std::make_unique<Impl>(Impl{this, description})) {
  RegisterClassOnce(kFormClass, &Impl::Procedure, true);
  const DWORD exStyle = description.stayOnTop ? WS_EX_TOPMOST : 0;
  RECT r{description.left, description.top, description.left + description.clientWidth,
         description.top + description.clientHeight};
  AdjustWindowRectEx(&r, kFormStyle, FALSE, exStyle);
  CreateWindowExW(exStyle, kFormClass, Wide(description.caption).c_str(), kFormStyle, description.left,
                  description.top, r.right - r.left, r.bottom - r.top, applicationWindow, nullptr, Instance(),
                  impl_.get());
}

TForm::~TForm() {
  if (impl_->hwnd) DestroyWindow(impl_->hwnd);
}

std::string TForm::Caption() const {
  const int length = GetWindowTextLengthW(impl_->hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(impl_->hwnd, text.data(), length + 1)));
  return Utf8(text);
}
void TForm::SetCaption(std::string_view caption) { SetWindowTextW(impl_->hwnd, Wide(caption).c_str()); }

int TForm::Left() const { return WindowRect(impl_->hwnd).left; }
int TForm::Top() const { return WindowRect(impl_->hwnd).top; }
int TForm::Width() const {
  const RECT r = WindowRect(impl_->hwnd);
  return r.right - r.left;
}
void TForm::SetLeft(int left) {
  const RECT r = WindowRect(impl_->hwnd);
  impl_->Move(left, r.top, r.right - r.left, r.bottom - r.top);
}
void TForm::SetTop(int top) {
  const RECT r = WindowRect(impl_->hwnd);
  impl_->Move(r.left, top, r.right - r.left, r.bottom - r.top);
}
void TForm::SetWidth(int width) {
  const RECT r = WindowRect(impl_->hwnd);
  impl_->Move(r.left, r.top, width, r.bottom - r.top);
}
void TForm::SetClientHeight(int height) {
  RECT client{};
  GetClientRect(impl_->hwnd, &client);
  const RECT r = WindowRect(impl_->hwnd);
  impl_->Move(r.left, r.top, r.right - r.left, (r.bottom - r.top) - (client.bottom - client.top) + height);
}
void TForm::SetMaxHeight(int height) {
  impl_->maxHeight = height;
  const RECT r = WindowRect(impl_->hwnd);
  impl_->Move(r.left, r.top, r.right - r.left, r.bottom - r.top);  // applies the limit now
}

bool TForm::Visible() const { return IsWindowVisible(impl_->hwnd) != 0; }
void TForm::Show() { ShowWindow(impl_->hwnd, SW_SHOW); }
void TForm::Hide() { ShowWindow(impl_->hwnd, SW_HIDE); }
void TForm::BringToFront() {
  SetWindowPos(impl_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(impl_->hwnd);
}
void TForm::Close() {
  if (impl_->hwnd) SendMessageW(impl_->hwnd, WM_CLOSE, 0, 0);
}
WindowHandle TForm::Handle() const { return impl_->hwnd; }

// ---- timer ----

struct TTimer::Impl {
  TTimer* timer;
  unsigned interval;
  bool enabled;
  HWND hwnd = nullptr;

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self && self->enabled && self->timer->OnTimer) Dispatch([&] { self->timer->OnTimer(); });
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TTimer::TTimer(unsigned interval, bool enabled) : impl_(std::make_unique<Impl>(Impl{this, interval, false})) {
  RegisterClassOnce(kTimerClass, &Impl::Procedure, false);
  impl_->hwnd = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr);
  SetWindowLongPtrW(impl_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
  SetEnabled(enabled);
}

TTimer::~TTimer() { DestroyWindow(impl_->hwnd); }

bool TTimer::Enabled() const { return impl_->enabled; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled == impl_->enabled) return;
  impl_->enabled = enabled;
  if (enabled) {
    SetTimer(impl_->hwnd, 1, impl_->interval, nullptr);
  } else {
    KillTimer(impl_->hwnd, 1);
  }
}

// ---- application ----

TApplication Application;

void TApplication::Initialize() {
  RegisterClassOnce(kApplicationClass, &ApplicationProc, true);
  // The application's own window: it owns the forms and carries the taskbar button,
  // so hiding it leaves the program with none.
  applicationWindow = CreateWindowExW(0, kApplicationClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                      nullptr, nullptr, Instance(), nullptr);
  ShowWindow(applicationWindow, SW_SHOWNOACTIVATE);
}

void TApplication::SetTitle(std::string_view title) { SetWindowTextW(applicationWindow, Wide(title).c_str()); }

std::string TApplication::Title() const {
  wchar_t text[256];
  const int length = GetWindowTextW(applicationWindow, text, static_cast<int>(std::size(text)));
  return Utf8(std::wstring_view(text, static_cast<std::size_t>(length)));
}

WindowHandle TApplication::Handle() const { return applicationWindow; }

void TApplication::AddForm(std::unique_ptr<TForm> form, std::function<void()> onFreed) {
  TForm* created = form.get();
  forms.push_back(std::move(form));
  onFormsFreed = std::move(onFreed);
  if (!mainFormWindow) mainFormWindow = created->impl_->hwnd;
  RunOnCreateThenShow(*created, created->impl_->description.visible);
}

void TApplication::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  forms.clear();
  if (onFormsFreed) onFormsFreed();
  DestroyWindow(applicationWindow);
}

void TApplication::ProcessMessages() {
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

}  // namespace platform
