/*
 * Passes calls from other threads to the window thread through one queue, first in, first out.
 * runAndWait queues a wrapper around a shared Waiting record, calls wake() and sleeps on
 * answered_; runQueued pops the wrapper on the window thread, and runWaiting runs the call and
 * stores its outcome in the record. post uses the same queue but keeps no record, so nobody waits
 * for it.
 */
#include "frontend/QueuedWindowThread.h"

#include <exception>
#include <memory>
#include <utility>

namespace frontend {

// A call of runAndWait while it waits for its turn and its answer; guarded by mutex_.
struct QueuedWindowThread::Waiting {
  explicit Waiting(const std::function<void()>& call) : call(call) {}
  const std::function<void()>& call;
  bool started = false;
  bool abandoned = false;  // refused before it started: never to run
  bool done = false;
  std::exception_ptr error;
};

QueuedWindowThread::QueuedWindowThread() = default;

QueuedWindowThread::~QueuedWindowThread() = default;

void QueuedWindowThread::refuseCalls() noexcept {
  {
    const std::lock_guard lock(mutex_);
    refusing_ = true;
  }
  answered_.notify_all();
}

int QueuedWindowThread::waitingCalls() const {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

void QueuedWindowThread::runAndWait(const std::function<void()>& call) {
  if (std::this_thread::get_id() == windowThread_) {
    if (refusing_) {
      throw CallsRefused();
    }
    call();
    return;
  }
  // Shared with the queue entry, which can outlive a refused caller; the record's call is only a
  // reference into that caller, so it must not be used once abandoned is set.
  const auto waiting = std::make_shared<Waiting>(call);
  {
    const std::lock_guard lock(mutex_);
    if (refusing_) {
      throw CallsRefused();
    }
    queue_.push_back([this, waiting] { runWaiting(*waiting); });
    ++waiting_;
  }
  wake();
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return waiting->done || (refusing_ && !waiting->started); });
  if (!waiting->done) {
    waiting->abandoned = true;
    // waiting_ falls once for each queued call: here if it never started, otherwise in runWaiting
    // as it starts.
    --waiting_;
    throw CallsRefused();
  }
  if (waiting->error) {
    std::rethrow_exception(waiting->error);
  }
}

void QueuedWindowThread::runWaiting(Waiting& waiting) noexcept {
  {
    const std::lock_guard lock(mutex_);
    // refusing_ is tested too because the refused caller may not have woken yet to set abandoned;
    // it then finds started false and gives up by itself.
    if (waiting.abandoned || refusing_) {
      return;
    }
    waiting.started = true;
    --waiting_;
  }
  // A depth and not a flag, since a call that opens a modal loop can have runQueued entered again
  // inside it.
  ++callDepth_;
  std::exception_ptr error;
  try {
    waiting.call();
  } catch (...) {
    error = std::current_exception();
  }
  --callDepth_;
  {
    const std::lock_guard lock(mutex_);
    waiting.error = error;
    waiting.done = true;
  }
  answered_.notify_all();
}

void QueuedWindowThread::post(std::function<void()> call) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
  }
  wake();
}

void QueuedWindowThread::runQueued() noexcept {
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        return;
      }
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // Runs with mutex_ released, so the call can itself post or re-enter runQueued.
      call();
    } catch (...) {
      // A posted call has nobody to report to; one that can fail shows its own error.
    }
  }
}

}  // namespace frontend
