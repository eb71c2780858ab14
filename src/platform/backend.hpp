#pragma once
// Between the shared bookkeeping in platform/common and the backend linked in:
// what a backend supplies (the loop and the application's window) and how it
// hands the window system's events to the program. Not for the program itself.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.hpp"

namespace platform {

// A failure escaping an event handler is reported, and never crosses the window system's frames.
template <class F>
void RunReportingFailure(F&& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

// Events as the backends deliver them. Once the main form's close has begun,
// timer and key events are dropped: a box shown by OnClose keeps the loop
// running, and a tick or key then must not act on a window that is going.
void DeliverTimerEvent(TTimer& timer);
void DeliverKeyUp(TForm& form, unsigned short key, ShiftState shift);

// The user's session is ending (a logout, a shutdown, the display going away): the program
// closes as its close box would have it, its settings written, once, and a message box
// open meanwhile is ended.
void EndSession();
bool SessionEnding();

// The application's bookkeeping as at a process's start: the simulated platform runs one
// process after another.
void StartAfresh();

// The forms the application owns, the first being the main form.
const std::vector<std::unique_ptr<TForm>>& Forms();
TForm* MainForm();

// Runs the program as a process's entry does: a failure escaping it is reported
// through HandleException and gives a non-zero exit code.
int RunReported(int (*program)());

namespace backend {
// Starts the window system and creates the application's window; throws WindowSystemError.
void Start();
NativeWindow* ApplicationWindow();
void SetApplicationTitle(const std::string& title);
// Runs the message loop until QuitLoop; handles what is waiting and returns.
void RunLoop();
void QuitLoop();
void ProcessPendingMessages();
// A modal box, shown; and the text of one said where there is no box to show.
int ShowModalBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style);
void SayWithoutABox(const std::string& text, const std::string& caption);
// Ends the modal box now open, if any, as cancelled.
void EndModalBox();
// After the forms are freed: the application's window goes.
void Finish();
}  // namespace backend

}  // namespace platform
