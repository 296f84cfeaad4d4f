// The real executable under an X server, with and without a window manager: it shows the main window
// at its designed place and size and ends with exit code 0 when the window's close box is used.
#include <QProcess>
#include <QTest>
#include <optional>

#include "tests/app/X11Windows.h"

namespace {

const QRect kDesigned(199, 212, 521, 306);

}  // namespace

class ExecutableTest : public QObject {
  Q_OBJECT

 private slots:
  // Without a window manager there is no frame: the window itself is the whole form.
  void withoutWindowManager() {
    apptest::X11Display display;
    QVERIFY(display.isOpen());
    QVERIFY(!display.windowManagerRunning());
    runTool(display, [](const apptest::X11Window& window) {
      QCOMPARE(window.inside, kDesigned);
      QCOMPARE(window.frame, kDesigned);
    });
  }

  // A window manager's frame, caption included, is the form's size at its place; the inside is what the
  // frame leaves.
  void framedByAWindowManager() {
    apptest::X11Display display;
    QVERIFY(display.isOpen());
    QProcess manager;
    manager.setProgram(QStringLiteral("openbox"));
    manager.setArguments({QStringLiteral("--sm-disable")});
    manager.start();
    QVERIFY2(manager.waitForStarted(), "openbox is not installed (scripts/install-deps)");
    QTRY_VERIFY_WITH_TIMEOUT(display.windowManagerRunning(), 10000);

    runTool(display, [&](const apptest::X11Window&) {
      const auto now = [&] { return display.shownTopLevelWindow(toolId_).value_or(apptest::X11Window{}); };
      QTRY_COMPARE_WITH_TIMEOUT(now().frame, kDesigned, 10000);
      const QRect inside = now().inside;
      QVERIFY(kDesigned.contains(inside));
      // The caption lies above the inside.
      QVERIFY2(inside.top() - kDesigned.top() >= 10, qPrintable(QString::number(inside.top())));
      QVERIFY(inside.width() < kDesigned.width() || inside.height() < kDesigned.height());
    });

    manager.terminate();
    QVERIFY(manager.waitForFinished(10000));
  }

 private:
  // Starts the tool, checks its shown window, closes it by its close box and expects exit code 0.
  template <typename Check>
  void runTool(apptest::X11Display& display, Check check) {
    QProcess tool;
    tool.setProgram(QStringLiteral(RADUZIZO_EXECUTABLE));
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start();
    QVERIFY(tool.waitForStarted());
    toolId_ = tool.processId();

    std::optional<apptest::X11Window> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = display.shownTopLevelWindow(toolId_)).has_value(), 20000);
    QCOMPARE(window->title, QStringLiteral(u"Raduzizoção KRU 3.4"));
    check(*window);

    display.requestClose(window->id);
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
  }

  long long toolId_ = 0;
};

QTEST_GUILESS_MAIN(ExecutableTest)
#include "ExecutableTest.moc"
