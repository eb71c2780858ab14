#pragma once
// How every backend runs the program's event handlers.
#include <exception>

#include "platform/forms.hpp"

namespace platform {

// A failure escaping an event handler is reported, and never crosses the window system's frames.
template <class F>
void Dispatch(F&& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

// A new form's OnCreate runs once its properties are in place; then it shows when its description says so.
inline void RunOnCreateThenShow(TForm& form, bool visible) {
  if (form.OnCreate) Dispatch([&] { form.OnCreate(); });
  if (visible) form.Show();
}

}  // namespace platform
