/*
 * Carries out the engine's requests to the operator through message boxes, the cursor, an owned
 * wait window and a posted close.
 */
#include "winapp/Win32OperatorServices.h"

#include "winapp/BusyCursor.h"
#include "winapp/ErrorBox.h"

namespace winapp {

Win32OperatorServices::~Win32OperatorServices() {
  winapp::setBusyCursor(false);
}

void Win32OperatorServices::showMessage(const std::string& text) {
  showMessageBox(text);
}

void Win32OperatorServices::setBusyCursor(bool busy) {
  winapp::setBusyCursor(busy);
}

void Win32OperatorServices::showWaitWindow() {
  // On a repeated call the new window is made before the old one is destroyed.
  waitWindow_ = std::make_unique<WaitWindow>();
  waitWindow_->showPainted();
}

void Win32OperatorServices::destroyWaitWindow() {
  waitWindow_.reset();
}

void Win32OperatorServices::closeMainWindow() {
  PostMessageW(mainWindow_, kCloseMainWindow, 0, 0);
}

}  // namespace winapp
