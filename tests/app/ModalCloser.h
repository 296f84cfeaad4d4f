#pragma once

#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace apptest {

// What a modal dialog showed, and how the application looked, when it came up.
struct SeenModal {
  QString objectName;  // "MessageDialog" or "ErrorBox"
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;  // the error box's; the message box has none
  QFont font;                                    // the text's
  int buttonsWithIcons = 0;
  int width = 0;  // of the box, without the frame
  bool busyCursor = false;
  bool waitWindowShown = false;
};

// Closes each modal dialog the code under test opens by clicking its "OK" button, 10 ms after it has
// come up, and keeps what it saw. A test that opens a dialog nobody expects would otherwise hang.
class ModalCloser : public QObject {
  Q_OBJECT

 public:
  ModalCloser();

  const QList<SeenModal>& seen() const { return seen_; }
  QStringList texts() const;

 private:
  void check();

  QTimer timer_;
  QList<SeenModal> seen_;
};

// The wait window on screen, if there is one.
QWidget* shownWaitWindow();

}  // namespace apptest
