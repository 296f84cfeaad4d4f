#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "frontend/WindowThread.h"

namespace frontend {

// A WindowThread (WindowThread.h) whose calls wait in one queue of its own until the toolkit takes them
// on its thread: a toolkit supplies wake(), and runs runQueued() on the window thread when woken. Made
// on the window thread, which is the thread the calls run on.
class QueuedWindowThread : public WindowThread {
 public:
  QueuedWindowThread(const QueuedWindowThread&) = delete;
  QueuedWindowThread& operator=(const QueuedWindowThread&) = delete;

  void runAndWait(const std::function<void()>& call) final;
  void post(std::function<void()> call) final;
  void refuseCalls() noexcept final;

  // Whether the window thread is inside a call of runAndWait now (a modal box it opened, for one).
  bool insideCall() const noexcept { return callDepth_ > 0; }
  // How many calls of runAndWait from other threads wait for their turn now.
  int waitingCalls() const;

 protected:
  QueuedWindowThread();
  ~QueuedWindowThread() override;

  // Has runQueued() run on the window thread soon, from whatever loop it is in. Called from any thread,
  // with no lock held, once for each call queued.
  virtual void wake() = 0;
  // Runs the calls queued so far, in their order. On the window thread.
  void runQueued() noexcept;

 private:
  struct Waiting;
  void runWaiting(Waiting& waiting) noexcept;

  const std::thread::id windowThread_ = std::this_thread::get_id();
  int callDepth_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  bool refusing_ = false;
  int waiting_ = 0;
  std::deque<std::function<void()>> queue_;
};

}  // namespace frontend
