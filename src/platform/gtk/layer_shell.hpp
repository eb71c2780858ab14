#pragma once
// Whether the bar is a Wayland layer surface: chosen once at start, by asking the compositor.
// Where it offers the layer-shell protocol (sway, KWin, Hyprland, wayfire, labwc, river...), a
// layer surface on the overlay layer is above every window, in no taskbar, where its margins say
// and as wide as asked. Elsewhere the bar is an X window (through XWayland in a Wayland session),
// or a Wayland toplevel where there is no X server.
#include <gtk/gtk.h>

namespace platform::gtk {

// Before GTK opens the display: asks the compositor of WAYLAND_DISPLAY, if any, whether it offers
// the protocol, and lets GTK take Wayland where it does (X11 first elsewhere). GDK_BACKEND, where
// the user set it, still decides.
void ChooseWindowSystem();
// Once GTK has opened the display: whether the bar is a layer surface.
bool LayerSurfaces();
// The protocol's version the compositor offers (0: none): on-demand keyboard focus needs 4.
unsigned LayerShellVersion();

// Makes the window a layer surface on the overlay layer, anchored top and left, asking for no
// keyboard; before the window is realised.
void MakeLayerSurface(GtkWindow* window);

}  // namespace platform::gtk
