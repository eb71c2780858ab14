#pragma once
// The bar is a bar and nothing more: the window manager is offered only moving, widening and
// closing, and should it (or a tool) minimise, maximise or make the window full screen all the
// same, the window puts itself back. There is no taskbar entry to come back from a minimise,
// and a maximised or full-screen bar is a blank band across the screen.
#include <gtk/gtk.h>

namespace platform::gtk {

// Gives the window its kind and the handlers that keep it a bar; before the window is realised.
void KeepABar(GtkWindow* window);

// The states in which the window system, not the bar, decides the window's size.
constexpr GdkWindowState kSizeImposing =
    static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

// Whether the window system imposes the window's size now (maximised, full screen, minimised
// or tiled): such a size or place is nobody's choice, and is not stored.
bool SizeImposed(GtkWindow* window);

}  // namespace platform::gtk
