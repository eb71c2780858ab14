/*
 * Plays the operating system for tests on a virtual clock, so no real time passes. The program's
 * calls and the tests' controls in namespace sim work on one shared World: calls change its
 * window, clock and boxes and add lines to its log, which tests read back. Time moves in RunUntil,
 * which runs scheduled actions and timer events in order of due time, and in Sleep, which moves
 * the clock itself. The main loop, RunFor, pending messages and modal boxes go through RunUntil,
 * which therefore nests when a handler opens a box. Reset comes first in a test that needs a clean
 * state.
 */
#include "platform/sim/sim.hpp"

#include "platform/backend.hpp"

#include <limits>
#include <map>
#include <utility>
#include "common/decimal_text.hpp"

namespace {

// Lives inside its TTimer, while World holds only a pointer to it. `due` counts in World::elapsed,
// not in ticks, so setting the tick leaves it valid.
struct TimerSlot {
  platform::TTimer* timer;
  unsigned interval;
  bool enabled;
  std::uint64_t due;
};

struct World {
  std::uint64_t elapsed = 0;  // virtual ms since Reset; never wraps
  TickCount base = 0;         // the tick counter at elapsed 0
  std::uint64_t runLimit = 60000;
  std::uint64_t boxOpenFor = 1000;
  // Equal keys keep their insertion order, so actions set for the same millisecond run in the
  // order they were scheduled.
  std::multimap<std::uint64_t, std::function<void()>> scheduled;
  std::vector<TimerSlot*> timers;
  std::vector<sim::Box> boxes;
  sim::WindowState window;
  bool applicationWindowVisible = true;
  bool refuseWindows = false;
  int measuredStartWidth = 0;  // 0: the designed start width, as on Windows
  bool loopQuit = false;
  bool boxEnded = false;  // the open box was ended by the session's end
  // The maximum stands for no end planned. Sleep compares it with the clock to know whether it
  // must stop early.
  std::uint64_t sessionEndsAt = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::string> log;
  std::vector<std::string> args;
  NativePath executable;
  platform::LocalDateTime now{2026, 12, 15, 13, 5, 9};
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
  std::function<void()> failCaption;
  std::function<void()> failExecutablePath;
};

World& world() {
  static World w;
  return w;
}

void Log(std::string line) { world().log.push_back(std::move(line)); }

bool MainFormClosed() { return world().window.closed; }

// Runs what falls due at or before `until`, earliest first, then sets the clock to `until`.
// `stop` ends it early.
void RunUntil(std::uint64_t until, bool (*stop)()) {
  World& w = world();
  // Checked before each event, so an event that meets the condition is the last one run, though
  // others may be due at the same time.
  while (!stop()) {
    std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
    TimerSlot* timer = nullptr;
    for (TimerSlot* slot : w.timers) {
      // The strict comparison lets the timer created first win when two are due together.
      if (slot->enabled && slot->due < next) {
        next = slot->due;
        timer = slot;
      }
    }
    // On a tie the scheduled action goes before the timer: with both due at 1000, the action runs
    // first.
    const bool actionFirst = !w.scheduled.empty() && w.scheduled.begin()->first <= next;
    if (actionFirst) next = w.scheduled.begin()->first;
    if (next > until) break;
    // An event that fell due during a Sleep lies in the past; it runs at the present time, as the
    // clock never goes back.
    if (next > w.elapsed) w.elapsed = next;
    if (actionFirst) {
      // Taken out of the queue before it runs: the action may schedule others or open a box whose
      // nested loop would otherwise find and run it again.
      auto action = std::move(w.scheduled.begin()->second);
      w.scheduled.erase(w.scheduled.begin());
      action();
    } else {
      // Like WM_TIMER: one event however late, and the next a full interval after it.
      timer->due = w.elapsed + timer->interval;
      // The new due time is set before this call, since the handler may enter a nested loop that
      // looks at the same slot. With an interval of 1000 and a timer due at 1000, a Sleep that
      // ends at 3500 gives one event at 3500 and the next at 4500.
      platform::DeliverTimerEvent(*timer->timer);
    }
  }
  // After a stop the clock stays at the last event's time. It may also be past `until` already, if
  // a handler slept.
  if (until > w.elapsed && !stop()) w.elapsed = until;
}
bool Never() { return false; }
bool BoxEnded() { return world().boxEnded; }

std::string TwoDigits(int value) { return DecimalText(static_cast<unsigned>(value), 2); }

}  // namespace

// ---- the platform, simulated ----

namespace platform {

struct NativeWindow {
  bool application;
};

namespace {
NativeWindow applicationWindow{true};
}

// `elapsed` keeps growing while the cast cuts the sum to a TickCount, so the tick can wrap without
// upsetting due times.
TickCount GetTickCount() { return static_cast<TickCount>(world().base + world().elapsed); }

// As on Windows, a session's end is answered during the sleep, which it cuts short.
void Sleep(unsigned milliseconds) {
  World& w = world();
  Log("Sleep " + std::to_string(milliseconds));
  // Only an end still ahead cuts the sleep; one already reached leaves later sleeps whole. At 1000
  // with the end at 1200, Sleep(500) returns at 1200.
  if (w.sessionEndsAt > w.elapsed && w.sessionEndsAt <= w.elapsed + milliseconds) {
    w.elapsed = w.sessionEndsAt;
    Log("Sleep cut short");
    RunUntil(w.elapsed, &Never);  // the end, scheduled for now
    return;
  }
  // No events run here: timers and actions that fall due meanwhile wait for the next loop.
  w.elapsed += milliseconds;
}

void MessageBeep(unsigned type) { Log("MessageBeep " + std::to_string(type)); }

void ShowWindowAsync(WindowHandle window, ShowCommand command) {
  const bool isApplication = window == &applicationWindow;
  Log(std::string("ShowWindowAsync ") + (isApplication ? "application" : "other") + " " + std::to_string(command));
  if (isApplication && command == SwHide) world().applicationWindowVisible = false;
}

int backend::ShowModalBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
  World& w = world();
  w.boxes.push_back({text, caption, style, owner, GetTickCount()});
  Log("MessageBox " + std::to_string(style) + " " + caption);
  // The box's own modal loop keeps dispatching the program's messages until it is dismissed.
  const bool outerEnded = std::exchange(w.boxEnded, false);
  // Closing the main form does not end this loop; only EndModalBox or the time limit does.
  RunUntil(w.elapsed + w.boxOpenFor, &BoxEnded);
  // The flag belongs to the innermost open box. Putting the outer box's value back keeps an end
  // meant for this box from ending the outer one too.
  const bool ended = std::exchange(w.boxEnded, outerEnded);
  if (ended) Log("MessageBox ended");
  return ended ? 2 : 1;  // IDCANCEL, IDOK
}
void backend::SayWithoutABox(const std::string&, const std::string& caption) { Log("Said without a box: " + caption); }
// Only raises the flag: the box returns once the event in hand has finished and RunUntil checks
// again.
void backend::EndModalBox() { world().boxEnded = true; }

std::vector<std::string> CommandLineArgs() { return world().args; }
NativePath ExecutablePath() {
  if (world().failExecutablePath) world().failExecutablePath();
  return world().executable;
}
LocalDateTime Now() { return world().now; }

std::string FormatShortDate(const LocalDateTime& when) {
  return std::to_string(when.year) + DateSeparator() + TwoDigits(when.month) + DateSeparator() + TwoDigits(when.day);
}
std::string FormatLongTime(const LocalDateTime& when) {
  return std::to_string(when.hour) + TimeSeparator() + TwoDigits(when.minute) + TimeSeparator() +
         TwoDigits(when.second);
}
std::string DateSeparator() { return world().dateSeparator; }
std::string TimeSeparator() { return world().timeSeparator; }

// ---- form ----

struct TForm::Impl {
  NativeWindow window{false};
};

TForm::TForm(const FormDescription& description) : description_(description), impl_(std::make_unique<Impl>()) {
  if (world().refuseWindows) throw WindowSystemError("the window system refused a window");
  sim::WindowState& s = world().window;
  // Starts from a blank state, so `closed` and the captions of an earlier form do not carry over.
  // The first caption is set directly and is not listed in `captions`.
  s = sim::WindowState{};
  s.exists = true;
  s.className = description.className;
  s.caption = description.caption;
  s.left = description.left;
  s.top = description.top;
  s.width = description.clientWidth + 8;  // a sizeable frame's borders
  s.clientHeight = description.clientHeight;
  s.stayOnTop = description.stayOnTop;
}

// The other fields stay, so a test can still read how the window was when it was freed.
TForm::~TForm() { world().window.exists = false; }

std::string TForm::Caption() const { return world().window.caption; }
void TForm::SetCaption(std::string_view caption) {
  // Runs before anything is changed, so a hook that throws leaves the caption, its history and the
  // log as they were.
  if (world().failCaption) world().failCaption();
  sim::WindowState& s = world().window;
  s.caption = caption;
  s.captions.emplace_back(GetTickCount(), s.caption);
  Log("SetCaption " + s.caption);
}
int TForm::Left() const { return world().window.left; }
void TForm::SetLeft(int left) {
  world().window.left = left;
  Log("SetLeft " + std::to_string(left));
}
int TForm::Top() const { return world().window.top; }
void TForm::SetTop(int top) {
  world().window.top = top;
  Log("SetTop " + std::to_string(top));
}
int TForm::Width() const { return world().window.width; }
void TForm::SetWidth(int width) {
  world().window.width = width;
  Log("SetWidth " + std::to_string(width));
}
int TForm::StartWidth(int designed, std::string_view caption) const {
  const int needed = world().measuredStartWidth;
  if (needed == 0) return designed;
  Log("StartWidth " + std::string(caption));
  // The designed width is the lower bound: designed 300 and measured 340 give 340, while measured
  // 250 gives 300.
  return needed > designed ? needed : designed;
}
void TForm::SetClientHeight(int height) {
  world().window.clientHeight = height;
  Log("SetClientHeight " + std::to_string(height));
}
void TForm::SetMaxHeight(int height) {
  world().window.maxHeight = height;
  Log("SetMaxHeight " + std::to_string(height));
}
bool TForm::Visible() const { return world().window.visible; }
void TForm::Show() {
  Log("Show");
  if (!world().window.closed) world().window.visible = true;
}
void TForm::Hide() {
  world().window.visible = false;
  Log("Hide");
}
void TForm::BringToFront() {
  Log("BringToFront");
  if (!world().window.closed) ++world().window.broughtToFront;
}
void TForm::DestroyNativeWindow() {
  Log("Destroy");
  // This is what MainFormClosed looks for, so it ends RunLoop, RunFor and ProcessPendingMessages.
  // Show and BringToFront have no effect on the window afterwards beyond their log lines.
  world().window.closed = true;
  world().window.visible = false;
}
WindowHandle TForm::Handle() const { return &impl_->window; }

// ---- timer ----

struct TTimer::Impl {
  TimerSlot slot;
};

TTimer::TTimer(unsigned interval, bool enabled)
    : impl_(std::make_unique<Impl>(Impl{{this, interval, enabled, world().elapsed + interval}})) {
  // Must come before the slot is registered: the destructor does not run when a constructor
  // throws, and World would keep a pointer to a freed slot.
  if (world().refuseWindows) throw WindowSystemError("the window system refused a timer");
  world().timers.push_back(&impl_->slot);
}

TTimer::~TTimer() { std::erase(world().timers, &impl_->slot); }

bool TTimer::Enabled() const { return impl_->slot.enabled; }
void TTimer::SetEnabled(bool enabled) {
  // Enabling a timer that is already on does not restart its interval. A real change does: the
  // next event comes a full interval from now.
  if (enabled == impl_->slot.enabled) return;
  impl_->slot.enabled = enabled;
  impl_->slot.due = world().elapsed + impl_->slot.interval;
  Log(enabled ? "Timer on" : "Timer off");
}
// Every interval ticks here.
void TTimer::TickAfter(unsigned) {}

// ---- application ----

namespace backend {
void Start() { Log("Initialize"); }
NativeWindow* ApplicationWindow() { return &applicationWindow; }
void SetApplicationTitle(const std::string&) {}
void RunLoop() {
  World& w = world();
  Log("Run");
  w.loopQuit = false;
  // The closed form or the run limit ends the loop; `loopQuit` only chooses the line logged after
  // it.
  RunUntil(w.elapsed + w.runLimit, &MainFormClosed);
  Log(w.loopQuit ? "Run ends: main form closed" : "Run ends: run limit");
}
void QuitLoop() { world().loopQuit = true; }
void ProcessPendingMessages() {
  Log("ProcessMessages");
  // The limit is the present time, so what is already due runs and the loop itself does not
  // advance the clock.
  RunUntil(world().elapsed, &MainFormClosed);
}
void Finish() {}
}  // namespace backend

}  // namespace platform

// ---- control for tests ----

namespace sim {

void Reset() {
  // Also empties the timer list, so a TTimer that outlives the reset gets no more events from the
  // loop; its destructor then finds nothing to remove.
  world() = World{};
  platform::StartAfresh();
}

// Shifts the base rather than the clock, so due times hold. At elapsed 5000, SetTick(100) wraps
// the base below zero, and adding 5000 wraps it back to 100.
void SetTick(TickCount tick) { world().base = static_cast<TickCount>(tick - world().elapsed); }
TickCount Tick() { return platform::GetTickCount(); }
void RunFor(std::uint64_t ms) { RunUntil(world().elapsed + ms, &MainFormClosed); }
void FireTimers() {
  // Goes through a copy because a handler may create a timer, which changes the list. Due times
  // are untouched, so the regular events still come when planned.
  for (TimerSlot* slot : std::vector<TimerSlot*>(world().timers)) {
    if (slot->enabled) platform::DeliverTimerEvent(*slot->timer);
  }
}
void After(std::uint64_t ms, std::function<void()> action) {
  // Even with 0 ms the action waits for the next loop to run it.
  world().scheduled.emplace(world().elapsed + ms, std::move(action));
}
void SetRunLimit(std::uint64_t ms) { world().runLimit = ms; }
const std::vector<Box>& Boxes() { return world().boxes; }
void SetBoxOpenFor(std::uint64_t ms) { world().boxOpenFor = ms; }
const WindowState& Window() { return world().window; }
platform::WindowHandle ApplicationWindow() { return &platform::applicationWindow; }
bool ApplicationWindowVisible() { return world().applicationWindowVisible; }
const std::vector<std::string>& Log() { return world().log; }

void KeyUp(unsigned short key, platform::ShiftState shift) {
  ::Log("KeyUp " + std::to_string(key));
  if (platform::TForm* form = platform::MainForm()) platform::DeliverKeyUp(*form, key, shift);
}

void EndSessionAfter(std::uint64_t ms) {
  // Must be the same time as the action below: Sleep stops the clock here and then relies on
  // finding that action due.
  world().sessionEndsAt = world().elapsed + ms;
  After(ms, [] {
    ::Log("EndSession");
    platform::EndSession();
  });
}

void UserClose() {
  ::Log("UserClose");
  if (platform::TForm* form = platform::MainForm()) form->Close();
}

void SetCommandLine(std::vector<std::string> args) { world().args = std::move(args); }
void SetExecutablePath(NativePath path) { world().executable = std::move(path); }
void SetNow(platform::LocalDateTime now) { world().now = now; }
void SetLocaleSeparators(std::string date, std::string time) {
  world().dateSeparator = std::move(date);
  world().timeSeparator = std::move(time);
}
void FailCaptionWrites(std::function<void()> fail) { world().failCaption = std::move(fail); }
void FailExecutablePath(std::function<void()> fail) { world().failExecutablePath = std::move(fail); }
void RefuseWindows() { world().refuseWindows = true; }
void MeasureStartWidth(int width) { world().measuredStartWidth = width; }

}  // namespace sim
