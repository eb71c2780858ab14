// The application's bookkeeping, the same on every backend: its forms, the
// main form, the close steps and how failures are reported.
#include <utility>

#include "common/program_title.hpp"
#include "platform/backend.hpp"

namespace platform {

namespace {
// One State serves the whole process. AddForm extends forms and onFormsFreed together, and
// mainForm is a plain pointer into forms, so Run nulls it once that list is cleared.
struct State {
  std::vector<std::unique_ptr<TForm>> forms;
  TForm* mainForm = nullptr;
  std::vector<std::function<void()>> onFormsFreed;  // one for each form, when all are freed
  std::string title;
  bool sessionEnding = false;
};
State& state() {
  static State s;
  return s;
}

bool MainFormClosing() { return state().mainForm && state().mainForm->Closing(); }
}  // namespace

TApplication Application;

void TApplication::Initialize() { backend::Start(); }

void StartAfresh() { state() = State{}; }

void TApplication::SetTitle(std::string_view title) {
  state().title = title;
  backend::SetApplicationTitle(state().title);
}

std::string TApplication::Title() const { return state().title; }

WindowHandle TApplication::Handle() const { return backend::ApplicationWindow(); }

void TApplication::AddForm(std::unique_ptr<TForm> form, std::function<void()> onFreed) {
  State& s = state();
  TForm& created = *form;
  s.forms.push_back(std::move(form));
  s.onFormsFreed.push_back(std::move(onFreed));
  // Set before OnCreate runs, so that a main form closing itself there is recognised by Close and
  // MainFormClosing.
  if (!s.mainForm) s.mainForm = &created;
  // OnCreate runs once the form's properties are in place; then it shows when its description says so.
  if (created.OnCreate) RunReportingFailure([&] { created.OnCreate(); });
  if (created.description_.visible && !created.Closing()) created.Show();
}

void TApplication::Run() {
  State& s = state();
  // The main form may already have closed in its OnCreate; the loop is then skipped, since the
  // close that would end it has passed.
  if (s.mainForm && !s.mainForm->Closing()) backend::RunLoop();
  s.forms.clear();
  s.mainForm = nullptr;
  // CreateForm's callbacks null the callers' pointers only after the forms are destroyed, so those
  // pointers stay set while destructors run.
  for (const auto& onFreed : std::exchange(s.onFormsFreed, {}))
    if (onFreed) onFreed();
  backend::Finish();
}

void TApplication::ProcessMessages() { backend::ProcessPendingMessages(); }

void TForm::Close() {
  if (closing_) return;
  // Set before OnClose: a box shown there keeps messages flowing, and a second Close must return
  // at once rather than run OnClose again. A failing OnClose is reported and the window still
  // goes.
  closing_ = true;
  if (OnClose) RunReportingFailure([&] { OnClose(); });
  DestroyNativeWindow();
  if (this == state().mainForm) backend::QuitLoop();
}

void EndSession() {
  State& s = state();
  // The flag goes up before main->Close, so a box that OnClose asks for takes ModalMessageBox's
  // path without a box and does not wait for an answer. A repeated call stops here.
  if (std::exchange(s.sessionEnding, true)) return;
  if (TForm* main = s.mainForm) main->Close();
  // A box open further up (the start's, or the close's own) waits for nobody now.
  backend::EndModalBox();
}

bool SessionEnding() { return state().sessionEnding; }

int ModalMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) {
  if (SessionEnding()) {
    backend::SayWithoutABox(text, caption);
    return 2;  // IDCANCEL
  }
  return backend::ShowModalBox(owner, text, caption, style);
}

const std::vector<std::unique_ptr<TForm>>& Forms() { return state().forms; }
TForm* MainForm() { return state().mainForm; }

void DeliverTimerEvent(TTimer& timer) {
  if (MainFormClosing() || !timer.OnTimer) return;
  RunReportingFailure([&] { timer.OnTimer(); });
}

void DeliverKeyUp(TForm& form, unsigned short key, ShiftState shift) {
  if (MainFormClosing() || form.Closing() || !form.OnKeyUp) return;
  RunReportingFailure([&] { form.OnKeyUp(key, shift); });
}

void HandleException(const std::exception_ptr& failure) {
  // Stays as it is when the thrown object does not derive from std::exception.
  std::string text = "Unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  // A failure may arrive before SetTitle has run.
  const std::string title = state().title.empty() ? std::string(kProgramTitle) : state().title;
  ModalMessageBox(Application.Handle(), text, title, MbIconError | MbOk);
}

int RunReported(int (*program)()) {
  try {
    return program();
  } catch (...) {
    HandleException(std::current_exception());
    return 1;
  }
}

}  // namespace platform
