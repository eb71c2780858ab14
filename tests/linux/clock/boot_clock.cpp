// A boot clock that stands where a test puts it, loaded with LD_PRELOAD: clock_gettime(CLOCK_BOOTTIME)
// answers the milliseconds written in the file named by TIVERLANK_BOOT_CLOCK, read at each call, so
// that a caption can be drawn again exactly by a bar started afresh. The file may hold a second
// moment after the first: the first reading after the file changed answers the first moment, and
// every later one the second (the clock read once at a moment, and at once past it). Where
// TIVERLANK_BOOT_CLOCK_LOG names a file, each answer is appended to it, a line each: the test learns
// which moments the program has read. Every other clock is the system's.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The moment to answer, from the file's text; false where it holds none.
bool Moment(const char* text, unsigned long long* ms) {
  static char seen[64];  // the text the readings since the last change were of
  static int readings = 0;
  if (std::strcmp(seen, text) != 0) {
    std::snprintf(seen, sizeof seen, "%s", text);
    readings = 0;
  }
  unsigned long long first = 0, then = 0;
  const int moments = std::sscanf(text, "%llu %llu", &first, &then);
  if (moments < 1) return false;
  *ms = moments == 2 && readings > 0 ? then : first;
  ++readings;
  return true;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  using Real = int (*)(clockid_t, timespec*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock == CLOCK_BOOTTIME) {
    if (const char* path = std::getenv("TIVERLANK_BOOT_CLOCK")) {
      if (std::FILE* file = std::fopen(path, "r")) {
        char text[64] = {};
        const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[length] = '\0';
        unsigned long long ms = 0;
        if (Moment(text, &ms)) {
          if (const char* log = std::getenv("TIVERLANK_BOOT_CLOCK_LOG")) {
            if (std::FILE* out = std::fopen(log, "a")) {
              std::fprintf(out, "%llu\n", ms);
              std::fclose(out);
            }
          }
          now->tv_sec = static_cast<time_t>(ms / 1000);
          now->tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
          return 0;
        }
      }
    }
  }
  return real(clock, now);
}
