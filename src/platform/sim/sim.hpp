#pragma once
// Control of the simulated platform, for tests: a virtual clock whose tick the
// test sets and Sleep advances, a virtual window, recorded message boxes and
// beeps, and a log of everything the program asked of the platform, in order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.hpp"

namespace sim {

// Back to a fresh machine: tick 0, no window, no boxes, default locale and command line.
void Reset();

void SetTick(TickCount tick);
TickCount Tick();

// Runs the message loop for `ms` of virtual time: timers fire, scheduled actions run.
// Stops early when the main form has closed.
void RunFor(std::uint64_t ms);
// Delivers one event of every enabled timer now, without moving the clock.
void FireTimers();
// Schedules `action` to run from the message loop `ms` from now.
void After(std::uint64_t ms, std::function<void()> action);
// How long Application.Run may last before it gives up and returns (virtual ms).
void SetRunLimit(std::uint64_t ms);

struct Box {
  std::string text;
  std::string caption;
  unsigned style = 0;
  platform::WindowHandle owner = nullptr;
  TickCount shownAt = 0;
};
const std::vector<Box>& Boxes();
// How long each box stays open before the user dismisses it; its modal loop runs meanwhile.
void SetBoxOpenFor(std::uint64_t ms);

struct WindowState {
  bool exists = false;
  std::string className;
  std::string caption;
  int left = 0, top = 0, width = 0, clientHeight = 0, maxHeight = 0;
  bool stayOnTop = false;
  bool visible = false;
  bool closed = false;
  int broughtToFront = 0;
  std::vector<std::pair<TickCount, std::string>> captions;  // every caption written, with its tick
};
// The program's window, as it is or as it was when freed.
const WindowState& Window();
// The application's hidden window, which carries the taskbar button.
platform::WindowHandle ApplicationWindow();
bool ApplicationWindowVisible();

// Everything the program asked of the platform, one line a call, in order.
const std::vector<std::string>& Log();

// User input.
void KeyUp(unsigned short key, platform::ShiftState shift);
void UserClose();
// The user's session ends `ms` from now (a logout, a shutdown), as the window system tells it.
void EndSessionAfter(std::uint64_t ms);

void SetCommandLine(std::vector<std::string> args);
void SetExecutablePath(NativePath path);
void SetNow(platform::LocalDateTime now);
void SetLocaleSeparators(std::string date, std::string time);

// While set, writing the caption calls `fail` (which throws) instead.
void FailCaptionWrites(std::function<void()> fail);
// While set, asking for the executable's path calls `fail` (which throws) instead.
void FailExecutablePath(std::function<void()> fail);
// From now on the window system refuses to create windows and timers.
void RefuseWindows();
// From now on the start width is measured as a Linux desktop measures it: the bar holding the
// caption given takes `width` px, and the bar is never narrower than designed (0, as after Reset:
// the designed width, as on Windows).
void MeasureStartWidth(int width);

}  // namespace sim
