#pragma once
#include <gtk/gtk.h>

namespace platform {
// A window handle on GTK: the form's top-level window, or none for the
// application (GTK has no window of its own for it).
struct NativeWindow {
  GtkWindow* window;
};
}  // namespace platform
