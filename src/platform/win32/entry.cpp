#include <windows.h>

#include "shell/Tiverlank.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunTiverlank(); }
