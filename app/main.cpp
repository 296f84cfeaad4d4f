#include <QApplication>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "settings/FrontEndSettings.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::substituteFormFont();
  // Closing the main window, the last one, ends the event loop with 0; the window and the engine with
  // its connections are destroyed on the way out of this scope.
  app::TFrmRaduzizoKRU mainWindow(settings::readEngineSettings());
  mainWindow.show();
  return QApplication::exec();
}
