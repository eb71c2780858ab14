#pragma once
// Which Windows virtual key a key on a Linux keyboard is, for the letters the
// program listens for: a plain function of the keymap's entries for the key.
#include <vector>

namespace platform::gtk {

// One symbol a key gives, as the keymap lists it.
struct KeyEntry {
  unsigned keyval;  // the keysym
  int group;        // the keyboard layout it belongs to, 0 the first
  int level;        // 0 plain, 1 with Shift, ...
};

// A letter key gives its capital's code, as Windows gives: the Latin letter of the
// first layout that has one for the key (so an AZERTY A is 'A'); a key no layout
// gives a Latin letter for (a Russian layout alone) is named by its place on a US
// keyboard, as Windows names it. Any other key gives 0, so no function or keypad
// key can stand for a letter.
unsigned short VirtualKeyFor(unsigned hardwareKeycode, const std::vector<KeyEntry>& entries);

}  // namespace platform::gtk
