#include "platform/backend.hpp"
#include "platform/gtk/arguments.hpp"
#include "shell/Tiverlank.hpp"

int main(int argc, char** argv) {
  platform::gtk::ProcessArguments() = {argc, argv};
  return platform::RunReported(RunTiverlank);
}
