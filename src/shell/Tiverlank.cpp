/*
 * Sets the title before creating the form, then returns 0 once the message loop ends.
 */
#include "shell/Tiverlank.hpp"

#include "common/program_title.hpp"
#include "platform/forms.hpp"
#include "shell/Unit1.hpp"

int RunTiverlank() {
  platform::Application.Initialize();
  platform::Application.SetTitle(kProgramTitle);
  platform::Application.CreateForm(Form1);
  platform::Application.Run();
  return 0;
}
