#pragma once
// The end of a session closes the program as its close box does, so that a place or width changed
// since the start is kept: a logout's SIGTERM, a closed terminal's SIGHUP, Ctrl+C in a terminal,
// and the display going away (a logout, a crashed X server or Wayland compositor). A signal the
// program was started with ignored stays ignored: `nohup tiverlank /noclose &` outlives its terminal.

namespace platform::gtk {

// Installs the handlers; once the display is open.
void WatchForTheSessionsEnd();

// True once the display is gone: nothing more may be asked of it, and messages go to the terminal.
bool DisplayLost();

// Blocks the thread for `milliseconds`, or until a signal that ends the session comes, which
// is then answered: the program has closed when this returns.
void SleepUnlessTheSessionEnds(unsigned milliseconds);

}  // namespace platform::gtk
