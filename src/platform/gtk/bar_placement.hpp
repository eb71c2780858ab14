#pragma once
// Where the bar is, kept where the user put it: the one placement a form holds, made for the
// window system the bar is on. An X11 window or a Wayland toplevel is placed by the window system
// (window/); a layer surface by the program itself, which takes its drags (layer/).
#include "platform/gtk/rules/place.hpp"

namespace platform::gtk {

class BarPlacement {
 public:
  virtual ~BarPlacement() = default;

  // The program places the bar there: now if it is shown, else when it is next shown.
  virtual void Ask(Place place) = 0;
  // Asks again for the stored place, as before the bar is shown.
  void AskStored() { Ask(Stored()); }
  // What the settings hold: the place asked for, or the user's since.
  virtual Place Stored() const = 0;
  // The bar's own height, once its content is known.
  virtual void SetBarHeight(int height) = 0;
};

}  // namespace platform::gtk
