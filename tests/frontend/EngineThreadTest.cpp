// The engine thread: the engine's reads of the window and its operator services are carried out on the
// window thread, in the order of a run on one thread; an error that ends a run comes back to the window
// thread; one run at a time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdateEngine.h"
#include "frontend/EngineThread.h"
#include "frontend/QueuedWindowThread.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/frontend/WindowThreadSupport.h"

namespace {

using enginetest::RecordingFrontEnd;

// A window thread of the test's own: the test's thread, taking queued calls while it waits.
class TestWindowThread final : public frontend::QueuedWindowThread {
 public:
  // Runs queued calls on this thread until until() holds after them.
  void pumpUntil(const std::function<bool()>& until) {
    while (!until()) {
      {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return wakes_ > 0; });
        wakes_ = 0;
      }
      runQueued();
    }
  }

  std::thread::id id() const { return id_; }

 private:
  void wake() override {
    const std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_all();
  }

  const std::thread::id id_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

// The window's side: records which thread each call came on, and may do something while a message is up.
class WindowSide final : public engine::WindowInputs, public engine::OperatorServices {
 public:
  explicit WindowSide(RecordingFrontEnd& recorder) : recorder_(recorder) {}

  engine::InstallationType installationType() const override {
    note();
    if (failingReads_ > 0) {
      --failingReads_;
      throw std::runtime_error("the window is gone");
    }
    return recorder_.installationType();
  }
  int stateIndex() const override {
    note();
    return recorder_.stateIndex();
  }
  std::string stateText() const override {
    note();
    return recorder_.stateText();
  }
  std::string serverAddress() const override {
    note();
    return recorder_.serverAddress();
  }
  void showMessage(const std::string& text) override {
    note();
    recorder_.showMessage(text);
    if (whileMessageShown) {
      whileMessageShown();
    }
  }
  void setBusyCursor(bool busy) override {
    note();
    recorder_.setBusyCursor(busy);
  }
  void showWaitWindow() override {
    note();
    recorder_.showWaitWindow();
  }
  void destroyWaitWindow() override {
    note();
    recorder_.destroyWaitWindow();
  }
  void closeMainWindow() override {
    note();
    recorder_.closeMainWindow();
  }

  void failNextTypeReads(int count) { failingReads_ = count; }
  const std::vector<std::thread::id>& threads() const { return threads_; }
  std::function<void()> whileMessageShown;

 private:
  void note() const { threads_.push_back(std::this_thread::get_id()); }

  RecordingFrontEnd& recorder_;
  mutable std::vector<std::thread::id> threads_;
  mutable int failingReads_ = 0;
};

const engine::EngineSettings kNoServers{"", "", "/nowhere/"};

// Runs once on the engine thread and waits on the window thread for its end; the error it ended with.
std::exception_ptr runOnce(TestWindowThread& window, frontend::EngineThread& engineThread) {
  bool finished = false;
  std::exception_ptr ended;
  EXPECT_TRUE(engineThread.startRun([&](std::exception_ptr error) {
    EXPECT_EQ(std::this_thread::get_id(), window.id());
    ended = error;
    finished = true;
  }));
  window.pumpUntil([&] { return finished; });
  EXPECT_FALSE(engineThread.running());
  return ended;
}

TEST(EngineThread, ReadsAndServicesRunOnTheWindowThreadInTheOrderOfARunOnOneThread) {
  const enginetest::WindowChoice choices[] = {
      {-1, -1, "", ""},          // nothing chosen
      {1, -1, "", "127.0.0.1"},  // no state
      {1, 25, "SP - 11", ""},    // no server address
  };
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.installationType * 100 + choice.stateIndex);
    RecordingFrontEnd direct;
    direct.choose(choice);
    engine::UpdateEngine(direct, direct, kNoServers).Run();

    RecordingFrontEnd handedOff;
    handedOff.choose(choice);
    WindowSide side(handedOff);
    TestWindowThread window;
    {
      frontend::EngineThread engineThread(window, side, side, kNoServers);
      EXPECT_EQ(runOnce(window, engineThread), nullptr);
    }
    EXPECT_EQ(handedOff.calls(), direct.calls());
    ASSERT_FALSE(side.threads().empty());
    for (const std::thread::id id : side.threads()) {
      EXPECT_EQ(id, window.id());
    }
  }
}

TEST(EngineThread, AnErrorThatEndsARunComesBackToTheWindowAndTheNextRunWorks) {
  RecordingFrontEnd recorder;
  WindowSide side(recorder);
  TestWindowThread window;
  frontend::EngineThread engineThread(window, side, side, kNoServers);

  side.failNextTypeReads(1);
  const std::exception_ptr error = runOnce(window, engineThread);
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the window is gone");
  }

  recorder.forget();
  EXPECT_EQ(runOnce(window, engineThread), nullptr);
  EXPECT_EQ(recorder.messages(), std::vector<std::string>{"Favor selecionar o tipo de Instalacao!"});
}

TEST(EngineThread, OneRunAtATime) {
  RecordingFrontEnd recorder;
  WindowSide side(recorder);
  TestWindowThread window;
  frontend::EngineThread engineThread(window, side, side, kNoServers);
  int startedMeanwhile = 0;
  // A second click while the first run's box is up: the run is still working.
  side.whileMessageShown = [&] {
    EXPECT_TRUE(engineThread.running());
    startedMeanwhile += engineThread.startRun([](std::exception_ptr) {}) ? 1 : 0;
  };
  EXPECT_EQ(runOnce(window, engineThread), nullptr);
  EXPECT_EQ(startedMeanwhile, 0);
  EXPECT_EQ(recorder.messages().size(), 1u);
}

// The window is going while a run waits for its answer and nothing takes the window's calls any more:
// destroying the engine thread refuses the call, so the run ends and the thread is joined; the run's
// end, posted, is still taken afterwards, with the refusal as its error.
TEST(EngineThread, IsDestroyedWhileARunWaitsOnTheWindowThread) {
  RecordingFrontEnd recorder;
  TestWindowThread window;
  auto engineThread = std::make_unique<frontend::EngineThread>(window, recorder, recorder, kNoServers);
  frontendtest::RunEnd end;
  ASSERT_TRUE(engineThread->startRun(end.finished()));
  ASSERT_TRUE(frontendtest::callWaitsInQueue(window));
  engineThread.reset();

  EXPECT_EQ(recorder.calls(), std::vector<std::string>{}) << "no call of the run ran on the window";
  window.pumpUntil([&] { return end.reached; });
  EXPECT_EQ(end.error, "refused: The window takes no more calls");
}

}  // namespace
