#pragma once
// Which window system the bar is on, decided once at start; every part that differs asks it.
//
// Where the compositor offers the layer-shell protocol (sway, KWin, Hyprland, wayfire, labwc,
// river...), the bar is a layer surface on the overlay layer: above every window, in no taskbar,
// where its margins say and as wide as asked. Elsewhere it is an X window (through XWayland in a
// Wayland session), or a Wayland toplevel where there is no X server.
//
// Plain: no toolkit header, so the rules that differ by window system take it as a value.

namespace platform::gtk {

// How the window is placed. An X11 window and a Wayland toplevel are placed by the window system,
// which answers late or never and may impose a size. A layer surface is where its margins say, as
// wide as asked, and moved by the program itself as the user drags it.
enum class WindowSystem { X11, WaylandToplevel, LayerSurface };

// Before GTK opens the display: asks the compositor of WAYLAND_DISPLAY, if any, whether it offers
// layer surfaces, and lets GTK take Wayland where it does (X11 first elsewhere). GDK_BACKEND, where
// the user set it, still decides.
void ChooseWindowSystem();
// Once GTK has opened the display: settles which one the bar is on.
void SettleWindowSystem();
// The window system settled at start.
WindowSystem TheWindowSystem();
// The layer-shell protocol's version the compositor offers (0: none): on-demand keyboard focus
// needs 4.
unsigned LayerShellVersion();

}  // namespace platform::gtk
