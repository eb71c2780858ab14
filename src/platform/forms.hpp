#pragma once
// The application object, the form and the timer the program is built from.
// Their bookkeeping (forms, main form, closing, reporting failures) is shared by
// every backend; each backend implements the window itself and its Impl.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "platform/system.hpp"

namespace platform {

struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const ShiftState&, const ShiftState&) = default;
};

// A form's design-time properties.
struct FormDescription {
  std::string className;  // the window class, as other programs see it
  std::string caption;
  int left = 0;
  int top = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  bool stayOnTop = false;  // above ordinary windows
  bool visible = true;     // shown once OnCreate has run
};

class TForm {
 public:
  explicit TForm(const FormDescription& description);
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  virtual ~TForm();

  std::string Caption() const;
  void SetCaption(std::string_view caption);
  int Left() const;
  void SetLeft(int left);
  int Top() const;
  void SetTop(int top);
  int Width() const;  // outer width
  void SetWidth(int width);
  // The outer width to start with where the user has chosen none. Windows keeps `designed`,
  // the width its users know (and widen once where the title's font is larger). Linux desktops'
  // themes and text scales differ too widely for one figure: there it is the width that shows
  // `caption` whole in the title's own font at the current scale, and never less than `designed`.
  int StartWidth(int designed, std::string_view caption) const;
  void SetClientHeight(int height);
  void SetMaxHeight(int height);  // the window's height limit, never below its frame and title bar
  bool Visible() const;
  void Show();
  void Hide();
  void BringToFront();
  // The close request: runs OnClose, then the window goes, and closing the main
  // form ends the application. A form closes once: a request while its close is
  // under way (OnClose showing a box whose loop goes on) or after it does nothing.
  void Close();
  // True from the moment a close begins; timer and key events no longer act.
  bool Closing() const { return closing_; }
  WindowHandle Handle() const;

  std::function<void()> OnCreate;
  std::function<void()> OnClose;
  std::function<void(unsigned short key, ShiftState shift)> OnKeyUp;

  struct Impl;

 private:
  friend class TApplication;
  void DestroyNativeWindow();  // the backend's part of Close

  const FormDescription description_;
  bool closing_ = false;
  std::unique_ptr<Impl> impl_;
};

// Calls OnTimer every `interval` ms while enabled, as messages of the one thread.
class TTimer {
 public:
  TTimer(unsigned interval, bool enabled);
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  ~TTimer();

  bool Enabled() const;
  void SetEnabled(bool enabled);
  // A tick is due `milliseconds` from now whatever the display shows. Where the backend ties the
  // ticks to the display's frames (GTK: one a frame, the caption computed in the frame that shows
  // it), a moment the program keeps with nothing drawn (the automatic close) is asked for so.
  // Elsewhere every interval ticks, and this changes nothing.
  void TickAfter(unsigned milliseconds);

  std::function<void()> OnTimer;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class TApplication {
 public:
  void Initialize();
  void SetTitle(std::string_view title);
  std::string Title() const;

  // Creates the form, runs its OnCreate and shows it when its description says so.
  // The first form created is the main form; the application owns it.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    AddForm(std::move(form), [&reference] { reference = nullptr; });
  }

  // The message loop, until the main form has closed; then the forms are freed.
  void Run();
  // Handles the messages already waiting, then returns.
  void ProcessMessages();
  // The application's own hidden top-level window, which carries the taskbar button.
  WindowHandle Handle() const;

 private:
  void AddForm(std::unique_ptr<TForm> form, std::function<void()> onFreed);
};

extern TApplication Application;

// The window system refused a window or a timer: the program cannot run on.
class WindowSystemError : public Failure {
 public:
  using Failure::Failure;
};

// How a failure escaping an event handler is reported: a plain error box.
void HandleException(const std::exception_ptr& failure);

}  // namespace platform
