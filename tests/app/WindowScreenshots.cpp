// Saves pictures of the main window for the documentation, frames and captions as the window manager
// draws them: at start, with "Estadual" chosen and "sp" typed into the state, with the state list open,
// with the message box that "Raduzizo" brings up when the state-level settings are incomplete, and with
// an error box.
// Meant to run under a real X server with a window manager (scripts/screenshot); the window is built as
// the tool builds it, without any password, and no run gets as far as a database.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/ErrorBox.h"
#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "tests/app/OperatorInput.h"

namespace {

// Time for the window manager and the window to paint what changed.
constexpr int kSettleMs = 200;

// The screen inside `area` with a margin of 8 pixels around it.
bool save(const QRect& area, const QDir& folder, const QString& name) {
  QTest::qWait(kSettleMs);
  const QRect shown = area.adjusted(-8, -8, 8, 8);
  const QPixmap picture =
      QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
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
  if (!QTest::qWaitFor([&] { return !form.windowHandle()->frameMargins().isNull(); }, 2000)) {
    std::fprintf(stderr, "no window manager framed the window\n");
    return 1;
  }
  bool saved = save(form.frameGeometry(), folder, QStringLiteral("main-window.png"));

  apptest::clickRadio(form.findChild<QRadioButton*>("RadioGroup1Estadual"));
  auto* state = form.findChild<QComboBox*>("ComboUF");
  apptest::typeInto(state, QStringLiteral("sp"));
  saved = save(form.frameGeometry(), folder, QStringLiteral("main-window-estadual.png")) && saved;

  state->showPopup();
  QWidget* list = state->view()->window();
  if (!QTest::qWaitForWindowExposed(list)) {
    std::fprintf(stderr, "the state list did not open\n");
    return 1;
  }
  saved =
      save(form.frameGeometry().united(list->frameGeometry()), folder, QStringLiteral("state-list.png")) &&
      saved;
  state->hidePopup();

  // Each box is grabbed once it is painted, then closed.
  QString boxPicture;
  int boxesSeen = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible() || boxPicture.isEmpty()) {
      return;
    }
    saved = save(form.frameGeometry().united(box->frameGeometry()), folder, boxPicture) && saved;
    boxPicture.clear();
    ++boxesSeen;
    box->close();
  });
  closer.start(10);
  boxPicture = QStringLiteral("message-box.png");
  QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  boxPicture = QStringLiteral("error-box.png");
  app::showErrorBox("File not found");
  return saved && boxesSeen == 2 ? 0 : 1;
}
