// Saves pictures of the main window for the documentation: at start, with "Estadual" chosen, and with
// the message box that "Raduzizo" brings up when the state-level settings are incomplete. Meant to run
// under a real X server (scripts/screenshot); the window is built as the tool builds it, without any
// password, and no run gets as far as a database.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "tests/app/OperatorInput.h"

namespace {

bool save(const QPixmap& picture, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!picture.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  app::substituteFormFont();

  app::TFrmRaduzizoKRU form{engine::EngineSettings{}};
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) {
    std::fprintf(stderr, "the window did not come up\n");
    return 1;
  }
  bool saved = save(form.grab(), folder, QStringLiteral("main-window.png"));

  apptest::clickRadio(form.findChild<QRadioButton*>("RadioGroup1Estadual"));
  QTest::qWait(50);
  saved = save(form.grab(), folder, QStringLiteral("main-window-estadual.png")) && saved;

  // The screen around the main window and the box, grabbed once the box is painted, then closed.
  bool boxSeen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible() || boxSeen) {
      return;
    }
    boxSeen = true;
    QTest::qWait(100);
    const QRect area = form.frameGeometry().united(box->frameGeometry()).adjusted(-8, -8, 8, 8);
    saved = save(form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), folder,
                 QStringLiteral("message-box.png")) &&
            saved;
    box->close();
  });
  closer.start(10);
  QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  return saved && boxSeen ? 0 : 1;
}
