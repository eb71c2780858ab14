#pragma once
// The bar's place and the layout's rectangles, in the window system's pixels.

namespace platform::gtk {

// Left and top edge and outer width, in the window system's pixels.
struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// A rectangle of the layout: an output's.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

}  // namespace platform::gtk
