/*
 * Carries engine bytes to Qt: the front end turns them into UTF-16, which is copied into a
 * QString.
 */
#include "app/DisplayText.h"

#include "frontend/DisplayText.h"

namespace app {

QString displayText(std::string_view bytes) {
  return QString::fromStdU16String(frontend::displayText(bytes));
}

QString messageBoxText(std::string_view bytes) {
  return QString::fromStdU16String(frontend::messageBoxText(bytes));
}

}  // namespace app
