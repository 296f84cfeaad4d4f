#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/EngineSettings.h"

namespace engine {
class OperatorServices;
class RunObserver;
class UpdateEngine;
class WindowInputs;
}  // namespace engine

namespace frontend {

// What a toolkit supplies: its window thread, which goes on taking its messages while the engine works.
class WindowThread {
 public:
  virtual ~WindowThread() = default;
  // Runs call on the window's thread and returns once it has run there; the window thread goes on
  // taking its messages meanwhile (a modal box that call opens runs its own loop). An exception thrown
  // by call is rethrown on the calling thread. Called from the engine thread only.
  virtual void runAndWait(const std::function<void()>& call) = 0;
  // Queues call to run on the window's thread and returns at once.
  virtual void post(std::function<void()> call) = 0;
};

// The engine's own thread. It creates the update engine, with its four components, on that thread when
// it is constructed, runs every update there and destroys the engine there, in the components' reverse
// creation order, when it is destroyed; the connections are never touched from another thread. What the
// engine reads from the window and every operator service it calls are carried out on the window
// thread while the engine thread waits, so their order, texts and modality are those of a run on one
// thread.
class EngineThread {
 public:
  // inputs and services are the window's own; they are only called on the window thread.
  EngineThread(WindowThread& window, engine::WindowInputs& inputs, engine::OperatorServices& services,
               engine::EngineSettings settings);
  // Ends the thread once a run in progress has ended (its window calls must still be answered, or
  // throw) and destroys the engine on it.
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Starts UpdateEngine::Run on the engine thread and returns at once; false, starting nothing, while a
  // run is still working. When the run has ended, finished is posted to the window thread with the
  // error that ended it, or nullptr. The observer's hooks are called on the engine thread.
  bool startRun(std::function<void(std::exception_ptr error)> finished,
                engine::RunObserver* observer = nullptr);
  bool running() const noexcept { return running_; }

 private:
  class HandedOffInputs;
  class HandedOffServices;

  void work(engine::EngineSettings settings);

  WindowThread& window_;
  std::unique_ptr<HandedOffInputs> inputs_;
  std::unique_ptr<HandedOffServices> services_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void(engine::UpdateEngine&)> job_;
  bool ending_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace frontend
