#include <gtest/gtest.h>

#include "platform/gtk/rules/virtual_key.hpp"

namespace {

using platform::gtk::KeyEntry;
using platform::gtk::VirtualKeyFor;

// Each entry gives a keysym, then its layout, then its shift level. The expected value is the
// capital letter's ASCII code: 72 is H, 65 is A.
struct KeyCase {
  const char* name;
  unsigned keycode;
  std::vector<KeyEntry> entries;
  unsigned short expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class VirtualKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeys, NameLettersAsWindowsDoesAndNothingElse) {
  // A Latin letter in any layout wins over the key's place: keycode 24 carrying 'a' gives 65, not
  // Q. The place counts only when the entries hold another script's letter, so keycode 43 with
  // Cyrillic alone gives 72, but with no entries gives 0.
  EXPECT_EQ(VirtualKeyFor(GetParam().keycode, GetParam().entries), GetParam().expected);
}

// Keysyms: 'h' 0x68, 'H' 0x48, Cyrillic er 0x6d2 / ER 0x6f2, F6 0xffc3, KP_Home 0xff95.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeys,
                         testing::Values(KeyCase{"us_h", 43, {{0x68, 0, 0}, {0x48, 0, 1}}, 72},
                                         KeyCase{"russian_alone_h_place", 43, {{0x6d2, 0, 0}, {0x6f2, 0, 1}}, 72},
                                         KeyCase{"russian_then_us", 43, {{0x6d2, 0, 0}, {0x68, 1, 0}}, 72},
                                         KeyCase{"us_then_russian", 43, {{0x68, 0, 0}, {0x6d2, 1, 0}}, 72},
                                         KeyCase{"azerty_a_on_the_q_place", 24, {{0x61, 0, 0}, {0x41, 0, 1}}, 65},
                                         KeyCase{"f6_has_keycode_72_but_is_no_h", 72, {{0xffc3, 0, 0}}, 0},
                                         KeyCase{"keypad_is_no_letter", 79, {{0xff95, 0, 0}, {0xffb7, 0, 1}}, 0},
                                         KeyCase{"digit_is_no_letter", 12, {{0x33, 0, 0}}, 0},
                                         KeyCase{"script_letter_off_the_letter_places", 48, {{0x6dd, 0, 0}}, 0},
                                         KeyCase{"unknown_key", 43, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
