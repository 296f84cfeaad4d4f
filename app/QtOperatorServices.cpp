/*
 * Gives the engine its messages, busy cursor and wait window through Qt widgets. The cursor and
 * the wait window are state kept between calls, which runUpdate clears when a run ends.
 */
#include "app/QtOperatorServices.h"

#include <QApplication>
#include <QWidget>

#include "app/DisplayText.h"
#include "app/MessageDialog.h"
#include "app/WaitWindow.h"

namespace app {

QtOperatorServices::QtOperatorServices(QWidget& mainWindow) : mainWindow_(mainWindow) {}

QtOperatorServices::~QtOperatorServices() {
  setBusyCursor(false);
}

void QtOperatorServices::showMessage(const std::string& text) {
  showMessageDialog(messageBoxText(text));
}

void QtOperatorServices::setBusyCursor(bool busy) {
  // Qt stacks override cursors, so each one set needs exactly one restore; busy_ keeps them
  // paired.
  if (busy == busy_) {
    return;
  }
  // The override cursor covers every window of the application, dialogs included.
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  busy_ = busy;
}

void QtOperatorServices::showWaitWindow() {
  waitWindow_ = std::make_unique<WaitWindow>();
  waitWindow_->showPainted();
}

void QtOperatorServices::destroyWaitWindow() {
  waitWindow_.reset();
}

void QtOperatorServices::runUpdate(const std::function<void()>& run) {
  struct EndWaiting {
    QtOperatorServices& services;
    ~EndWaiting() {
      services.destroyWaitWindow();
      services.setBusyCursor(false);
    }
  };
  // Its destructor does the clearing, so an exception from run() reaches the caller only
  // afterwards.
  const EndWaiting endWaiting{*this};
  run();
}

void QtOperatorServices::closeMainWindow() {
  closing_ = true;
  // close() delivers the close event before it returns, so closing_ is true while that event is
  // handled.
  mainWindow_.close();
  closing_ = false;
}

}  // namespace app
