#include "app/ErrorBox.h"

#include <QMessageBox>
#include <exception>
#include <string>

#include "app/ApplicationTitle.h"
#include "app/DisplayText.h"
#include "frontend/ErrorBoxText.h"

namespace app {

void showErrorBox(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, applicationTitle(), displayText(frontend::errorBoxText(message)),
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void runHandler(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    showErrorBox(error.what());
  } catch (...) {
    showErrorBox("Unknown error");
  }
}

}  // namespace app
