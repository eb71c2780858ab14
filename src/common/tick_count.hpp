#pragma once
#include <cstdint>

// Milliseconds since the system started, as the system's tick counter gives them.
// It wraps from 4294967295 to 0; comparisons are unsigned and sums are modulo 2^32.
using TickCount = std::uint32_t;
