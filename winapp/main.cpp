#include <windows.h>

#include "settings/FrontEndSettings.h"
#include "winapp/MessageLoop.h"
#include "winapp/TFrmRaduzizoKRU.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int showCommand) {
  try {
    // Closing the main window ends the loop with 0; the window and the engine with its connections are
    // destroyed on the way out of this scope.
    winapp::TFrmRaduzizoKRU mainWindow(settings::readEngineSettings());
    mainWindow.show(showCommand);
    return winapp::runMessageLoop(mainWindow.handle());
  } catch (...) {
    // Nothing could be shown: the settings or the window could not be made.
    return 1;
  }
}
