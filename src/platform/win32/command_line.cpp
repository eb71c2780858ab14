/*
 * Scans the line once with a single index: first past the program's name, then one argument per
 * turn of the outer loop, until nothing but blanks is left.
 */
#include "platform/win32/command_line.hpp"

namespace platform::win32 {

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

std::vector<std::wstring> ArgumentsOf(const std::wstring& line) {
  std::size_t i = 0;
  // The program's name ends at the closing quote, or at the first blank; no escapes in it.
  if (i < line.size() && line[i] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;

  std::vector<std::wstring> args;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return args;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == L'\\') ++slashes, ++i;
        if (i < line.size() && line[i] == L'"') {
          // An even run leaves the quote for the next pass, which toggles grouping; three
          // backslashes and a quote give one backslash and a literal quote.
          arg.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(slashes, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so a bare "" still counts as an argument; an unclosed quote runs to
    // the line's end.
    args.push_back(std::move(arg));
  }
}

}  // namespace platform::win32
