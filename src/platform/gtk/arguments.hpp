#pragma once

namespace platform::gtk {
// The process's own arguments as main received them, for the command line and for GTK's
// start-up, which takes out the arguments that are its own.
struct Arguments {
  int count = 0;
  char** values = nullptr;
};
Arguments& ProcessArguments();
}  // namespace platform::gtk
