#pragma once
#include <string>

// Appends `value` in decimal with at least `minDigits` digits, zeros in front:
// what printf's "%.Nd" gives for values of zero or more, without printf (whose
// MinGW form would bring its floating-point formatting into the executable).
template <class Char>
void AppendDecimal(std::basic_string<Char>& out, unsigned value, int minDigits) {
  Char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<Char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < minDigits; ++i) out += Char('0');
  while (count > 0) out += digits[--count];
}

inline std::string DecimalText(unsigned value, int minDigits) {
  std::string out;
  AppendDecimal(out, value, minDigits);
  return out;
}
