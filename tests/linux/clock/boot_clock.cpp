// A boot clock that stands where a test puts it, loaded with LD_PRELOAD: clock_gettime(CLOCK_BOOTTIME)
// answers the milliseconds written in the file named by TIVERLANK_BOOT_CLOCK, read at each call, so
// that a caption can be drawn again exactly by a bar started afresh. Every other clock is the
// system's.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  using Real = int (*)(clockid_t, timespec*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock == CLOCK_BOOTTIME) {
    if (const char* path = std::getenv("TIVERLANK_BOOT_CLOCK")) {
      if (std::FILE* file = std::fopen(path, "r")) {
        unsigned long long ms = 0;
        const bool read = std::fscanf(file, "%llu", &ms) == 1;
        std::fclose(file);
        if (read) {
          now->tv_sec = static_cast<time_t>(ms / 1000);
          now->tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
          return 0;
        }
      }
    }
  }
  return real(clock, now);
}
