#include "common/pause.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>

#include <cerrno>
#endif

void PauseThread(unsigned milliseconds) {
#ifdef _WIN32
  ::Sleep(milliseconds);
#else
  // Whole, even when a signal cuts a wait short.
  timespec span{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
#endif
}
