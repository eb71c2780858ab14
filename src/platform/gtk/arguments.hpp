#pragma once

namespace platform::gtk {
// The process's own arguments, kept by the entry for the command line and for GTK's start-up.
void KeepArguments(int argc, char** argv);
int& ArgumentCount();
char**& ArgumentValues();
}  // namespace platform::gtk
