// The least a clock drawn at the display's rate costs on X11, which the program is measured
// against (bench/measure_linux.py): an Xlib window as wide and high as the bar whose glyphs are
// drawn once into a pixmap; each frame, paced to 60 Hz (or the rate given), copies the cells that
// changed, and the title follows once a second. No toolkit.
// Usage: reference_x11 [frames a second]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "reference_caption.hpp"

namespace {
constexpr int kWidth = 184, kHeight = 22, kCell = 8, kLeft = 6;
constexpr char kGlyphs[] = "0123456789:. +days";

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
  const long long interval = 1000000000LL / (argc > 1 ? std::atoi(argv[1]) : 60);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 400, 300, kWidth, kHeight, 0,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, ExposureMask);
  XStoreName(display, window, "reference");
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  const int glyphs = static_cast<int>(sizeof kGlyphs) - 1;
  const Pixmap atlas = XCreatePixmap(display, window, kCell * glyphs, kHeight, DefaultDepth(display, screen));
  XSetForeground(display, gc, WhitePixel(display, screen));
  XFillRectangle(display, atlas, gc, 0, 0, kCell * glyphs, kHeight);
  XSetForeground(display, gc, BlackPixel(display, screen));
  for (int i = 0; i < glyphs; ++i) XDrawString(display, atlas, gc, i * kCell, 15, &kGlyphs[i], 1);
  char shown[32] = {};
  long long due = Now(), titled = 0;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose) std::memset(shown, 0, sizeof shown);  // all of it anew
    }
    char caption[32];
    ReferenceCaption(caption);
    for (int i = 0; i < 31 && (caption[i] || shown[i]); ++i) {
      if (caption[i] == shown[i]) continue;
      const char* at = caption[i] ? std::strchr(kGlyphs, caption[i]) : nullptr;
      const int glyph = at ? static_cast<int>(at - kGlyphs) : 12;  // the space
      XCopyArea(display, atlas, window, gc, glyph * kCell, 0, kCell, kHeight, kLeft + i * kCell, 0);
    }
    std::memcpy(shown, caption, sizeof shown);
    if (Now() - titled >= 1000000000LL) {
      titled = Now();
      XStoreName(display, window, caption);
    }
    XFlush(display);
    due += interval;
    if (due < Now()) due = Now();
    const timespec wake{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
  }
}
