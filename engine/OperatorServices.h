#pragma once

#include <string>

namespace engine {

// What the front end offers the update run. Texts are bytes as the tool builds them; server error texts
// inside them are passed on unchanged.
class OperatorServices {
 public:
  virtual ~OperatorServices() = default;
  // A modal message; returns when the operator has closed it.
  virtual void showMessage(const std::string& text) = 0;
  // The wait cursor over every window of the application (true), or each control's own again (false).
  virtual void setBusyCursor(bool busy) = 0;
  // Creates, shows and paints the wait window before returning.
  virtual void showWaitWindow() = 0;
  // Destroys the wait window if there is one.
  virtual void destroyWaitWindow() = 0;
  // Closes the main window, which ends the application once the current handler has returned.
  virtual void closeMainWindow() = 0;
};

}  // namespace engine
