#include "app/ErrorBox.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <string>

#include "app/ApplicationTitle.h"
#include "app/CaptionWidth.h"
#include "app/DisplayText.h"
#include "app/FormFont.h"
#include "frontend/ErrorBoxText.h"
#include "frontend/ErrorGuard.h"

namespace app {

void showErrorBox(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, applicationTitle(), messageBoxText(frontend::errorBoxText(message)),
                  QMessageBox::NoButton);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setTextFormat(Qt::PlainText);
  box.setFont(formFont());
  // A button of its own rather than the standard one, which some styles give an icon.
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  // The box sizes itself to its layout; a row as wide as the caption needs keeps the caption whole.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(captionWidth(box.windowTitle()) - margins.left() - margins.right(), 0),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

void runHandler(const std::function<void()>& handler) noexcept {
  frontend::guarded(handler, [](std::string_view message) { showErrorBox(message); });
}

}  // namespace app
