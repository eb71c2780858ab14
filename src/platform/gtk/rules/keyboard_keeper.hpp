#pragma once
#include <optional>

namespace platform::gtk {

// Who has the keyboard while the bar is a layer surface: it stays the user's. The bar asks for
// none until it is pressed, and gives it back as the pointer leaves it, as it is hidden and as the
// keyboard goes elsewhere (a click elsewhere). From the protocol's version 4 it asks for it on
// demand while the pointer is over it, so that the compositor gives it the keyboard with the click
// itself (a request made on the press comes after the compositor has handled the click); a press
// handled before that request took effect asks for all of it, until the pointer leaves. Before
// version 4 the only way to have it is to ask for all of it, on the press; and KWin 5.27, which
// offers version 3, keeps the keyboard with a surface that no longer asks for it and
// hands it on only as the surface leaves the screen: the bar then goes and comes back at once
// (KWinLayer.test_the_keyboard_stays_the_users). From version 4 a compositor may likewise keep
// the keyboard with a surface that no longer asks for it (KWin 6.3, which hands it to nobody): a
// moment after the bar gave it back and still has it, it leaves the screen and comes back too.
// Plain values in, orders out.
class KeyboardKeeper {
 public:
  enum class Mode { NoKeyboard, OnDemand, Exclusive };
  struct Orders {
    std::optional<Mode> ask;      // the mode to ask for, if any
    bool leaveTheScreen = false;  // go from the screen and come back at once
    bool lookAgain = false;       // call KeyboardStillHere() in a moment (kLookAgainAfter)
    friend bool operator==(const Orders&, const Orders&) = default;
  };

  // Long enough for a compositor to take the keyboard back on a busy machine, short enough that
  // a person moving to another window does not type into nothing.
  static constexpr int kLookAgainAfter = 200;  // ms

  explicit KeyboardKeeper(bool onDemand) : onDemand_(onDemand) {}

  Orders PointerIn();
  Orders Pressed();
  Orders PointerOut();
  // A finger on the bar is the pointer over it, until lifted (GTK makes no crossings of it that
  // tell the bar's own).
  Orders TouchDown();
  Orders TouchUp();
  // `touchOnTheBar`: a finger is on the bar, though its touch (and the pointer's coming that GTK
  // makes of it) is still to be handled: KWin gives the bar the keyboard just before the touch.
  Orders KeyboardCame(bool touchOnTheBar = false);
  // The keyboard went elsewhere, or the bar was hidden.
  Orders KeyboardGone();
  // A moment after the bar gave the keyboard back (lookAgain). `held`: a button or a finger still
  // holds the bar (a drag under way), which leaving the screen would end: it looks again later.
  Orders KeyboardStillHere(bool held = false);

 private:
  Orders GiveBack();

  bool onDemand_;
  bool inside_ = false;   // the pointer over the bar
  bool touched_ = false;  // a finger on it
  bool focused_ = false;
};

}  // namespace platform::gtk
