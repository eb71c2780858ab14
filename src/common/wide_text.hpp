/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable UTF-8. Both
 * converters call the API twice, first to measure and then to fill a string of exactly that size.
 */
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// UTF-8 inside the program, UTF-16 at the Windows API.
inline std::wstring Wide(std::string_view text) {
  // The API treats a zero length as an error, so empty text returns early.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

inline std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The system's own words for an error code, UTF-8, without the closing full stop.
inline std::string WindowsErrorText(DWORD code) {
  // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the cast
  // below; LocalFree must release it, and accepts null when no message was found.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? Utf8(std::wstring_view(buffer, length)) : std::string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}
