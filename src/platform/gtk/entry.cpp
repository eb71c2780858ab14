/*
 * Prints help or version text without opening a display, or else runs RunTiverlank.
 */
#include <cstdio>

#include "platform/backend.hpp"
#include "platform/gtk/arguments.hpp"
#include "platform/gtk/rules/help_text.hpp"
#include "shell/Tiverlank.hpp"

int main(int argc, char** argv) {
  if (const auto text = platform::gtk::HelpOrVersionText({argv + (argc > 0 ? 1 : 0), argv + argc}, TIVERLANK_VERSION)) {
    std::fputs(text->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Stored before the run because backend::Start passes them to gtk_init_check.
  platform::gtk::ProcessArguments() = {argc, argv};
  return platform::RunReported(RunTiverlank);
}
