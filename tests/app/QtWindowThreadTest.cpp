// The Qt application's thread as the engine thread sees it: calls from another thread run on the window
// thread while it goes on with its events, errors come back to the caller, and a call the window can no
// longer run is not taken for one that ran.
#include <QApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/QtWindowThread.h"
#include "textio/IoError.h"

class QtWindowThreadTest : public QObject {
  Q_OBJECT

 private slots:
  void callsRunOnTheWindowThreadAndTheirErrorsComeBack() {
    app::QtWindowThread window;
    QThread* ranOn = nullptr;
    std::string error;
    std::atomic<bool> done = false;
    std::thread engine([&] {
      window.runAndWait([&] { ranOn = QThread::currentThread(); });
      try {
        window.runAndWait([] { throw textio::IoError(32); });
      } catch (const textio::IoError& e) {
        error = std::to_string(e.code()) + " " + e.what();
      }
      done = true;
    });
    // The window thread takes its events meanwhile: that is where the calls run.
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 5000));
    engine.join();
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(error, std::string("32 I/O error 32"));
  }

  void postedCallsRunLaterInTheirOrder() {
    app::QtWindowThread window;
    std::vector<int> ran;
    std::thread engine([&] {
      window.post([&] { ran.push_back(1); });
      window.post([&] { ran.push_back(2); });
    });
    engine.join();
    QVERIFY(ran.empty());
    QTRY_COMPARE(ran, (std::vector<int>{1, 2}));
  }

  // The window thread is gone before it took the call (the application ended): the caller learns it,
  // instead of going on with a value that was never read.
  void aCallTheWindowNeverRanThrows() {
    auto window = std::make_unique<app::QtWindowThread>();
    app::QtWindowThread* const calledWindow = window.get();
    std::atomic<bool> threw = false;
    std::atomic<bool> ran = false;
    std::thread engine([&] {
      try {
        calledWindow->runAndWait([&] { ran = true; });
      } catch (const std::runtime_error&) {
        threw = true;
      }
    });
    // No events are processed here: the call stays queued until its receiver goes.
    QThread::msleep(200);
    window.reset();
    engine.join();
    QVERIFY(!ran);
    QVERIFY(threw);
  }
};

QTEST_MAIN(QtWindowThreadTest)
#include "QtWindowThreadTest.moc"
