#include "tests/app/ModalCloser.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace apptest {

ModalCloser::ModalCloser() {
  connect(&timer_, &QTimer::timeout, this, &ModalCloser::check);
  timer_.start(10);
}

QStringList ModalCloser::texts() const {
  QStringList texts;
  for (const SeenModal& modal : seen_) {
    texts << modal.text;
  }
  return texts;
}

QWidget* shownWaitWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("WaitWindow") && widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

void ModalCloser::check() {
  QWidget* modal = QApplication::activeModalWidget();
  // Each dialog is handled once; the next one may come up at the same address before the next tick.
  constexpr const char* kHandled = "apptestHandled";
  if (modal == nullptr || !modal->isVisible() || modal->property(kHandled).toBool()) {
    return;
  }
  modal->setProperty(kHandled, true);

  SeenModal seen;
  seen.objectName = modal->objectName();
  seen.title = modal->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    seen.text = box->text();
    seen.icon = box->icon();
    seen.font = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font();
  } else if (auto* label = modal->findChild<QLabel*>()) {
    seen.text = label->text();
    seen.font = label->font();
  }
  seen.width = modal->width();
  const QCursor* cursor = QApplication::overrideCursor();
  seen.busyCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  seen.waitWindowShown = shownWaitWindow() != nullptr;
  seen_ << seen;

  for (QPushButton* button : modal->findChildren<QPushButton*>()) {
    seen.buttonsWithIcons += button->icon().isNull() ? 0 : 1;
  }
  for (QPushButton* button : modal->findChildren<QPushButton*>()) {
    if (button->text() == QLatin1String("OK")) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  // Not one of ours: close it anyway so that the test goes on and fails on what was seen.
  modal->close();
}

}  // namespace apptest
