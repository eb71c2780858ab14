/*
 * Runs RunTiverlank through RunReported, whose result becomes the process's exit code.
 */
#include <windows.h>

#include "platform/backend.hpp"
#include "shell/Tiverlank.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return platform::RunReported(RunTiverlank); }
