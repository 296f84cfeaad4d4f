// The Qt application's thread as the engine thread sees it: calls from another thread run on the window
// thread while it goes on with its events, errors come back to the caller, a call the window refused is
// not taken for one that ran, and the engine thread can be destroyed while a run waits for the window.
#include <QApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/QtWindowThread.h"
#include "engine/EngineSettings.h"
#include "frontend/EngineThread.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/frontend/WindowThreadSupport.h"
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

  // The window refuses calls before it took the call waiting (the application is going): the caller
  // learns it, instead of going on with a value that was never read, and so does every later caller.
  void aCallWaitingWhenTheWindowRefusesCallsThrows() {
    app::QtWindowThread window;
    std::atomic<bool> ran = false;
    std::string waiting;
    std::string later;
    std::thread engine([&] {
      waiting = outcomeOf(window, [&] { ran = true; });
      later = outcomeOf(window, [&] { ran = true; });
    });
    // No events are processed here: the call stays queued.
    const bool queued = frontendtest::callWaitsInQueue(window);
    window.refuseCalls();
    engine.join();
    QVERIFY(queued);
    QCoreApplication::processEvents();
    QCOMPARE(waiting, std::string("refused"));
    QCOMPARE(later, std::string("refused"));
    QVERIFY(!ran);
  }

  // The form goes while a run waits for the window, and no event loop runs any more: destroying the
  // engine thread does not hang, and the run's end still comes with the refusal as its error.
  void theEngineThreadIsDestroyedWhileARunWaitsOnTheWindow() {
    app::QtWindowThread window;
    enginetest::RecordingFrontEnd frontEnd;
    auto engineThread = std::make_unique<frontend::EngineThread>(window, frontEnd, frontEnd,
                                                                 engine::EngineSettings{"", "", "/nowhere/"});
    frontendtest::RunEnd end;
    QVERIFY(engineThread->startRun(end.finished()));
    QVERIFY(frontendtest::callWaitsInQueue(window));
    engineThread.reset();
    QVERIFY(frontEnd.calls().empty());
    QTRY_VERIFY(end.reached);
    QCOMPARE(end.error, std::string("refused: The window takes no more calls"));
  }

 private:
  // What a call from another thread came back with.
  static std::string outcomeOf(app::QtWindowThread& window, const std::function<void()>& call) {
    try {
      window.runAndWait(call);
      return "done";
    } catch (const frontend::CallsRefused&) {
      return "refused";
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }
};

QTEST_MAIN(QtWindowThreadTest)
#include "QtWindowThreadTest.moc"
