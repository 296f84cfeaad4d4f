#include "winapp/ErrorBox.h"

#include <string>

#include "frontend/ApplicationTitle.h"
#include "frontend/ErrorBoxText.h"
#include "platform/ProcessEnvironment.h"
#include "winapp/MessageDialog.h"
#include "winapp/WideText.h"

namespace winapp {

namespace {

// Read at each box, so that a renamed executable changes every caption.
std::wstring applicationTitle() {
  return displayText(frontend::applicationTitle(platform::executablePath()));
}

}  // namespace

void showMessageBox(std::string_view text) {
  showMessageDialog(applicationTitle(), messageBoxText(text), DialogIcon::None);
}

void showErrorBox(std::string_view message) {
  showMessageDialog(applicationTitle(), messageBoxText(frontend::errorBoxText(message)), DialogIcon::Stop);
}

}  // namespace winapp
