#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/EngineSettings.h"
#include "frontend/WindowThread.h"

namespace engine {
class OperatorServices;
class RunObserver;
class UpdateEngine;
class WindowInputs;
}  // namespace engine

namespace frontend {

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
  // On the window thread: refuses the window's calls (WindowThread::refuseCalls()), so that a run in
  // progress ends at its next call to the window, waits for that end and destroys the engine on its
  // thread. Nothing has to take the window's messages meanwhile. A run that calls the window no more
  // ends with its statement, or at once when its observer throws (RunObserver.h).
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Starts UpdateEngine::Run on the engine thread and returns at once; false, starting nothing, while a
  // run is still working. When the run has ended, finished is posted to the window thread with the
  // error that ended it (CallsRefused for a run the window refused to answer), or nullptr; it is lost
  // only with the WindowThread. The observer's hooks are called on the engine thread.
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
  // Last: the thread starts in the constructor and uses every member above, which must be made first,
  // and the destructor joins it before any of them goes.
  std::thread thread_;
};

}  // namespace frontend
