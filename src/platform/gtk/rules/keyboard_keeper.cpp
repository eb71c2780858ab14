#include "platform/gtk/rules/keyboard_keeper.hpp"

namespace platform::gtk {

KeyboardKeeper::Orders KeyboardKeeper::PointerIn() {
  inside_ = true;
  return onDemand_ ? Orders{Mode::OnDemand} : Orders{};
}

KeyboardKeeper::Orders KeyboardKeeper::TouchDown() {
  touched_ = true;
  return onDemand_ ? Orders{Mode::OnDemand} : Orders{};
}

KeyboardKeeper::Orders KeyboardKeeper::TouchUp() {
  touched_ = false;
  return inside_ ? Orders{} : GiveBack();
}

KeyboardKeeper::Orders KeyboardKeeper::Pressed() { return focused_ ? Orders{} : Orders{Mode::Exclusive}; }

KeyboardKeeper::Orders KeyboardKeeper::PointerOut() {
  inside_ = false;
  return touched_ ? Orders{} : GiveBack();
}

KeyboardKeeper::Orders KeyboardKeeper::KeyboardCame(bool touchOnTheBar) {
  focused_ = true;
  // Given the keyboard after the pointer had already gone (a click and a quick move away). A
  // finger is the pointer over the bar until it is lifted.
  if (!inside_ && !touched_ && !touchOnTheBar) return GiveBack();
  // Had by asking for all of it, it is asked for so until the pointer leaves: sway 1.10 answered a
  // change back to on demand by taking the keyboard away and giving it back, the pointer's too,
  // and the next keys or click went astray (SwayLayer.test_the_keyboard_stays_the_users on Debian 13).
  return {};
}

KeyboardKeeper::Orders KeyboardKeeper::KeyboardGone() {
  focused_ = false;
  return {Mode::NoKeyboard};
}

KeyboardKeeper::Orders KeyboardKeeper::GiveBack() {
  if (!focused_) return {Mode::NoKeyboard};
  if (onDemand_) return {.ask = Mode::NoKeyboard, .lookAgain = true};
  focused_ = false;
  return {.ask = Mode::NoKeyboard, .leaveTheScreen = true};
}

KeyboardKeeper::Orders KeyboardKeeper::KeyboardStillHere(bool held) {
  // Wanted again meanwhile (the pointer back over it, a finger on it), it is the bar's.
  if (!focused_ || inside_ || touched_) return {};
  if (held) return {.ask = std::nullopt, .leaveTheScreen = false, .lookAgain = true};
  focused_ = false;
  return {.ask = std::nullopt, .leaveTheScreen = true};
}

}  // namespace platform::gtk
