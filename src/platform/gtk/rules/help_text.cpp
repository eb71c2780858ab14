/*
 * Picks the text for a command line that asks for help or the version; nullopt leaves the caller
 * to go on.
 */
#include "platform/gtk/rules/help_text.hpp"

#include <algorithm>

namespace platform::gtk {

namespace {
constexpr char kHelp[] =
    "Usage: tiverlank [/noclose]\n"
    "Shows how long the computer has been up, to the hundredth of a second, in the\n"
    "title bar of a small window that stays above all others. It closes itself after\n"
    "about six seconds.\n"
    "\n"
    "  /noclose, -noclose  keep the window open until it is closed\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Ctrl+H hides the window for eight seconds. Its place and width are kept in\n"
    "tiverlank.ini beside the program, or in ~/.config/tiverlank/tiverlank.ini.\n";
}  // namespace

std::optional<std::string> HelpOrVersionText(const std::vector<std::string>& args, std::string_view version) {
  // Whole strings are compared, case included, so "--Help" or "--help=all" matches neither option.
  const auto given = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
  // Looked for first, so with both options given, in either order, the help is what comes back.
  if (given("--help")) return kHelp;
  if (given("--version")) return "tiverlank " + std::string(version) + "\n";
  return std::nullopt;
}

}  // namespace platform::gtk
