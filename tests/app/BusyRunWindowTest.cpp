// The real window under an X server while a run waits for one statement of the state database:
// the window thread goes on answering, the operator's clicks, keys and close attempts do nothing and are
// not kept for later, and the run ends as it always did. Operator input comes as real X events
// (xdotool, WM_DELETE_WINDOW), the way a desktop delivers it.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "tests/app/ModalCloser.h"
#include "tests/app/OperatorInput.h"
#include "tests/app/X11Windows.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/StateDatabase.h"
#include "tests/support/TestPasswords.h"

namespace {

const QString kStamped = QStringLiteral("Raduzizocao efetuada com sucesso!!!");

// What the screen shows inside `area`.
QImage screenAt(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

bool allRed(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      red += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    }
  }
  // xmessage draws its (blank) text in a small label of its own.
  return red > image.width() * image.height() * 9 / 10;
}

// A click of the X server's pointer at the centre of the widget.
void clickOnScreen(QWidget* widget) {
  const QPoint centre = widget->mapToGlobal(widget->rect().center());
  QProcess::execute(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
}

}  // namespace

class BusyRunWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    app::substituteFormFont();
    enginetest::clearPostgreSqlEnvironment();
  }

  void windowAnswersDuringALongStatementAndTheRunEndsAsBefore() {
    enginetest::StateDatabase state("pop11", 3300);
    enginetest::ScratchDirectories dirs;
    const std::string marker = enginetest::uniqueName("busy_window");
    // The long statement waits on a lock the test holds until it has seen and done all it does meanwhile.
    const std::string lockKeys = "1702, " + std::to_string(QCoreApplication::applicationPid());
    dirs.writeScript("insert_KRU_p.sql", state.item(1) + "\n" + "select pg_advisory_xact_lock(" + lockKeys +
                                             "), '" + marker + "'\n" + state.item(2) + "\n");
    dirs.writeScript("insert_option_KRU_p.sql", "");
    auto form = std::make_unique<app::TFrmRaduzizoKRU>(
        engine::EngineSettings{"", testsupport::statePassword(), dirs.scriptDirectory()});
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    apptest::clickRadio(form->findChild<QRadioButton*>("RadioGroup1Estadual"));
    apptest::typeInto(form->findChild<QWidget*>("ComboUF"), QStringLiteral("sp"));
    apptest::typeInto(form->findChild<QWidget*>("EdtServidor"), QStringLiteral("127.0.0.1"));
    auto* raduzizo = form->findChild<QPushButton*>("Button1");
    auto* sair = form->findChild<QPushButton*>("Button2");
    // The focus on the button, as after the operator's click: no blinking text cursor in the pictures.
    raduzizo->setFocus();

    enginetest::TestDatabase watcher(enginetest::TestDatabase::Server::PostgreSql, "pop11");
    watcher.count("select pg_advisory_lock(" + lockKeys + ")");
    const auto statementRunning = [&] {
      // A transaction keeps what it read of the activity until told not to.
      watcher.count("select pg_stat_clear_snapshot()");
      return watcher.count(
                 "select pid from pg_stat_activity where pid <> pg_backend_pid() and state = "
                 "'active' and query like '%" +
                 marker + "%'") > 0;
    };

    // What is seen and done while the server runs the statement, on the window thread.
    bool checked = false;
    bool busyCursor = false;
    bool covered = false;
    bool repainted = false;
    bool visibleAfterInput = false;
    bool stillInTheStatement = false;
    apptest::X11Display display;
    QVERIFY(display.isOpen());
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
      if (checked || !statementRunning()) {
        return;
      }
      checked = true;
      const QCursor* cursor = QApplication::overrideCursor();
      busyCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;

      // Covered by another program's window and uncovered, the window paints itself again.
      const QRect area = form->frameGeometry();
      const QImage before = screenAt(area);
      QProcess cover;
      cover.start(
          QStringLiteral("xmessage"),
          {QStringLiteral("-geometry"),
           QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
           QStringLiteral("-xrm"), QStringLiteral("*background: red"), QStringLiteral("-buttons"), QString(),
           QStringLiteral(" ")});
      covered = QTest::qWaitFor([&] { return allRed(screenAt(area)); }, 3000);
      cover.kill();
      cover.waitForFinished();
      repainted = QTest::qWaitFor([&] { return screenAt(area) == before; }, 2000);

      // A second "Raduzizo", "Sair", Enter on the focused button and the close box.
      clickOnScreen(raduzizo);
      clickOnScreen(sair);
      QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
      display.requestClose(form->winId());
      // Every X event of that input is on its way to this program: xdotool waits for the server as it
      // closes its display, requestClose for its own request. sync() takes in and handles all that the
      // server sent this program up to now.
      QGuiApplication::sync();
      visibleAfterInput = form->isVisible();
      stillInTheStatement = statementRunning();
      watcher.count("select pg_advisory_unlock(" + lockKeys + ")");
    });
    during.start(50);

    apptest::ModalCloser closer;
    QTimer::singleShot(0, form.get(), [&] { clickOnScreen(raduzizo); });
    QCOMPARE(QApplication::exec(), 0);
    during.stop();

    QVERIFY2(checked, "the window thread took no message while the server ran the statement");
    QVERIFY(busyCursor);
    QVERIFY2(covered, "the cover window did not come up");
    QVERIFY2(repainted, "the window kept the cover's pixels");
    QVERIFY2(stillInTheStatement, "the checks ran after the statement");
    QVERIFY(visibleAfterInput);
    // The run went on to its end once: one outcome, each line once, stamped, the window closed by it.
    QCOMPARE(closer.texts(), QStringList{kStamped});
    QVERIFY(closer.seen().front().busyCursor);
    QVERIFY(!form->isVisible());
    QCOMPARE(apptest::shownWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    form.reset();
    QVERIFY(state.committed(1));
    QVERIFY(state.committed(2));
    QCOMPARE(state.stampedRows(), 2);
    QCOMPARE(dirs.readLog("log.txt"), std::string());
  }
};

QTEST_MAIN(BusyRunWindowTest)
#include "BusyRunWindowTest.moc"
