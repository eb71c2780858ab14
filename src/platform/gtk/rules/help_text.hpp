#pragma once
// What `tiverlank --help` and `tiverlank --version` print, as a Linux user (and the manual
// page) expects: printed, with no window opened and no display needed. Windows goes on
// ignoring arguments it does not know.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// The text to print for the arguments after the program's name, or nothing when they ask
// for the clock.
std::optional<std::string> HelpOrVersionText(const std::vector<std::string>& args, std::string_view version);

}  // namespace platform::gtk
