#pragma once

// The program's name: the window's first caption, the application's title and
// the caption of its message boxes.
inline constexpr char kProgramTitle[] = "Tiverlank";
