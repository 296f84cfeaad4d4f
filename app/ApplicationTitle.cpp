/*
 * Turns the front end's title for the running executable's path into a QString, recomputed on each
 * call.
 */
#include "app/ApplicationTitle.h"

#include "app/DisplayText.h"
#include "frontend/ApplicationTitle.h"
#include "settings/FrontEndSettings.h"

namespace app {

QString applicationTitle() {
  return displayText(frontend::applicationTitle(platform::executablePath()));
}

}  // namespace app
