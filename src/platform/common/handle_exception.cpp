/*
 * Shows a caught failure in a modal error box, with its what() text or "Unknown error" for other
 * thrown types.
 */
#include <exception>

#include "platform/forms.hpp"

namespace platform {

void HandleException(const std::exception_ptr& failure) {
  std::string text = "Unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  ModalMessageBox(Application.Handle(), text, Application.Title(), MbIconError | MbOk);
}

}  // namespace platform
