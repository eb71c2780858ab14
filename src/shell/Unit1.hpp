#pragma once
#include <string>

#include "common/native_path.hpp"
#include "common/tick_count.hpp"
#include "platform/forms.hpp"

class TForm1 : public platform::TForm {
 public:
  TForm1();

  platform::TTimer Timer1;

  void FormCreate();
  void FormClose();
  void Timer1Timer();
  void FormKeyUp(unsigned short key, platform::ShiftState shift);
};

extern TForm1* Form1;

// State that lives as long as the process, touched only from the window's thread.
extern bool NoBeep;
extern bool NoClose;
extern TickCount StartTick;
extern bool AutoClose;
extern TickCount CloseTick;
extern std::string DayText;
// Ticks do nothing until the start-up decision has settled AutoClose and CloseTick;
// a tick during the start warning would otherwise meet CloseTick 0 and close at once.
extern bool ClosingDecided;
// The settings file existed but could not be read: closing must not overwrite it.
extern bool SettingsUnreadable;
// The settings file's path, worked out at start.
extern NativePath SettingsFile;

// Gives the state above its start values, as the unit's initialization does at
// process start (tests run the program many times in one process).
void InitializeUnit1();

// Start-up's closing decision: reads the counter, settles AutoClose and CloseTick,
// and shows the start warning near the counter's wrap.
void MakeClosingDecision();
// Each timer event: the automatic close once CloseTick has passed, otherwise a
// fresh caption. Any failure becomes an error box and a close.
void ApplyTickRule();

// A top-most, foreground message box owned by the application's window. `kind`
// 'e' gives the error icon, 'i' the information icon; any other kind shows a
// fixed complaint instead of `text`.
int ShowMessageBox(std::string text, char kind, const std::string& caption);
