// The real executable under an X server: it shows the main window at its designed place and ends with
// exit code 0 when the window's close box is used.
#include <QProcess>
#include <QTest>
#include <optional>

#include "tests/app/X11Windows.h"

class ExecutableTest : public QObject {
  Q_OBJECT

 private slots:
  void closeBoxEndsTheToolWithZero() {
    apptest::X11Display display;
    QVERIFY(display.isOpen());
    QProcess tool;
    tool.setProgram(QStringLiteral(RADUZIZO_EXECUTABLE));
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start();
    QVERIFY(tool.waitForStarted());

    std::optional<apptest::X11Window> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = display.shownTopLevelWindow(tool.processId())).has_value(), 20000);
    QCOMPARE(window->title, QStringLiteral(u"Raduzizoção KRU 3.4"));
    QCOMPARE(window->geometry, QRect(199, 212, 521, 306));

    display.requestClose(window->id);
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(ExecutableTest)
#include "ExecutableTest.moc"
