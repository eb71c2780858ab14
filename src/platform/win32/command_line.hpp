#pragma once
// The arguments in a Windows command line, split as the C runtime splits them for
// argv, without CommandLineToArgvW: that would load shell32.dll, a large part of
// the program's start-up, for one call.
#include <string>
#include <vector>

namespace platform::win32 {

// The arguments after the program's own name. Spaces and tabs separate them;
// double quotes group; 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n and a literal quote; "" within quotes is a literal
// quote; other backslashes are kept.
std::vector<std::wstring> ArgumentsOf(const std::wstring& commandLine);

}  // namespace platform::win32
