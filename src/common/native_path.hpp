#pragma once
// A file's path as the system spells it: UTF-16 on Windows, bytes elsewhere. A
// plain string of the system's characters, so that no path library (and its
// text conversions and locales) comes into the program.
#include <string>
#include <string_view>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativePath = std::basic_string<NativeChar>;

inline bool IsPathSeparator(NativeChar c) {
#ifdef _WIN32
  return c == L'\\' || c == L'/';
#else
  return c == '/';
#endif
}

// A path written in ASCII in the code, in the system's characters.
inline NativePath AsciiPath(std::string_view ascii) { return NativePath(ascii.begin(), ascii.end()); }

// Where the last component starts: after the last separator (and, on Windows, after a drive's colon).
inline std::size_t NameStart(const NativePath& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(path[start - 1])) {
#ifdef _WIN32
    if (path[start - 1] == L':') break;
#endif
    --start;
  }
  return start;
}

// The path's folder, "." when it has none.
inline NativePath FolderOf(const NativePath& path) {
  const std::size_t start = NameStart(path);
  if (start == 0) return NativePath(1, NativeChar('.'));
  return path.substr(0, start);
}
