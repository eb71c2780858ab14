#pragma once

// The program: the application object, its one form and the message loop.
int RunTiverlank();
