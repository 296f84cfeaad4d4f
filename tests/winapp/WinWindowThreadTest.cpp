// The window thread as the engine thread reaches it: calls carried over from another thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineSettings.h"
#include "frontend/EngineThread.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/frontend/WindowThreadSupport.h"
#include "tests/winapp/WinTestSupport.h"
#include "winapp/ErrorBox.h"
#include "winapp/Win32WindowThread.h"

namespace {

using frontend::CallsRefused;
using winapp::Win32WindowThread;

// What a call from another thread came back with.
std::string outcomeOf(Win32WindowThread& window, const std::function<void()>& call) {
  try {
    window.runAndWait(call);
    return "done";
  } catch (const CallsRefused&) {
    return "refused";
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(WindowThread, CallsFromAnotherThreadRunOnTheWindowThreadAlsoInsideABoxAndBringTheirErrorsBack) {
  Win32WindowThread window;
  const DWORD windowThread = GetCurrentThreadId();
  std::vector<std::string> outcomes;
  std::vector<DWORD> ranOn;
  std::atomic<bool> over{false};
  wintest::DialogWatcher watcher;
  std::thread engine([&] {
    outcomes.push_back(outcomeOf(window, [&] { ranOn.push_back(GetCurrentThreadId()); }));
    outcomes.push_back(outcomeOf(window, [] { throw std::runtime_error("File not found"); }));
    // A call that opens a modal box, and posted calls taken inside the box's own loop.
    outcomes.push_back(outcomeOf(window, [&] {
      window.post([&] { ranOn.push_back(GetCurrentThreadId()); });
      winapp::showMessageBox("inside");
    }));
    over = true;
  });
  EXPECT_TRUE(wintest::pumpUntil(
      nullptr, [&] { return over.load(); }, 20000));
  engine.join();

  EXPECT_EQ(outcomes, (std::vector<std::string>{"done", "error: File not found", "done"}));
  EXPECT_EQ(ranOn, (std::vector<DWORD>{windowThread, windowThread}));
  EXPECT_EQ(watcher.texts(), std::vector<std::wstring>{L"inside"});
}

TEST(WindowThread, RefusingReleasesACallWaitingForItsTurnWithoutRunningItAndRefusesEveryLaterOne) {
  Win32WindowThread window;
  std::atomic<bool> ran{false};
  std::string waiting;
  std::string later;
  std::thread engine([&] {
    waiting = outcomeOf(window, [&] { ran = true; });
    later = outcomeOf(window, [&] { ran = true; });
  });
  // The window thread takes no message meanwhile: the call waits in its queue.
  const bool queued = frontendtest::callWaitsInQueue(window);
  window.refuseCalls();
  engine.join();
  wintest::pumpMessages(nullptr);

  EXPECT_TRUE(queued) << "the first call was refused at its entry, not while it waited";
  EXPECT_EQ(waiting, "refused");
  EXPECT_EQ(later, "refused");
  EXPECT_FALSE(ran);
}

// The window goes while a run waits for its answer and no message loop runs: destroying the engine
// thread does not hang, and the run's end, posted, still comes with the refusal as its error.
TEST(WindowThread, TheEngineThreadIsDestroyedWhileARunWaitsOnTheWindow) {
  Win32WindowThread window;
  enginetest::RecordingFrontEnd frontEnd;
  auto engineThread = std::make_unique<frontend::EngineThread>(
      window, frontEnd, frontEnd, engine::EngineSettings{"", "", "C:\\nowhere\\"});
  frontendtest::RunEnd end;
  ASSERT_TRUE(engineThread->startRun(end.finished()));
  ASSERT_TRUE(frontendtest::callWaitsInQueue(window));
  engineThread.reset();

  EXPECT_EQ(frontEnd.calls(), std::vector<std::string>{}) << "no call of the run ran on the window";
  EXPECT_TRUE(wintest::pumpUntil(
      nullptr, [&] { return end.reached; }, 20000));
  EXPECT_EQ(end.error, "refused: The window takes no more calls");
}

}  // namespace
