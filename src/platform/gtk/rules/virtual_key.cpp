#include "platform/gtk/rules/virtual_key.hpp"

#include <algorithm>

namespace platform::gtk {

namespace {
// X keycodes (evdev's plus 8) of the letter keys, by their place on a US keyboard.
constexpr struct {
  unsigned keycode;
  char letter;
} kUsLetters[] = {
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'},
    {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'},
    {46, 'L'}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
};

// The capital of a Latin letter keysym (they are ASCII codes), or 0.
unsigned short LatinCapital(unsigned keyval) {
  if (keyval >= 'a' && keyval <= 'z') return static_cast<unsigned short>(keyval - 'a' + 'A');
  if (keyval >= 'A' && keyval <= 'Z') return static_cast<unsigned short>(keyval);
  return 0;
}
}  // namespace

unsigned short VirtualKeyFor(unsigned hardwareKeycode, const std::vector<KeyEntry>& entries) {
  const KeyEntry* best = nullptr;
  for (const KeyEntry& e : entries) {
    if (!LatinCapital(e.keyval)) continue;
    if (!best || e.group < best->group || (e.group == best->group && e.level < best->level)) best = &e;
  }
  if (best) return LatinCapital(best->keyval);
  // No layout gives a Latin letter here. A key that gives a letter of another script
  // is named by its US place; anything else (F6, keypad, arrows) is no letter at all.
  const bool letterOfAnotherScript = std::any_of(entries.begin(), entries.end(), [](const KeyEntry& e) {
    // Keysyms of the world's scripts, legacy and Unicode; from 0xFD00 on come functions and the keypad.
    return (e.keyval >= 0x100 && e.keyval < 0xFD00) || (e.keyval >= 0x1000100 && e.keyval <= 0x110FFFF);
  });
  if (!letterOfAnotherScript) return 0;
  for (const auto& place : kUsLetters)
    if (place.keycode == hardwareKeycode) return static_cast<unsigned short>(place.letter);
  return 0;
}

}  // namespace platform::gtk
