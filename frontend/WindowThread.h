#pragma once

#include <functional>
#include <stdexcept>

// The seam between the engine's own thread (EngineThread.h) and the thread of a toolkit's window, which
// goes on taking its messages while the engine works. A toolkit supplies one WindowThread, made on its
// window thread; the engine thread reaches the window through it only.
//
// How a front end ends, in this order, all on the window thread:
//  1. refuseCalls(): from now on no call of runAndWait runs, and one waiting for its turn is released
//     with CallsRefused. A run still working therefore ends at its next call to the window, having
//     closed its logs with every record written. (EngineThread's destructor does this itself.)
//  2. The EngineThread is destroyed: it waits for the run to end and destroys the engine on its thread.
//     Nothing of the window has to take messages meanwhile.
//  3. What the run's calls used (the window, its inputs and services) is destroyed.
//  4. The WindowThread is destroyed, last: posted calls it has not run yet are dropped unrun.
namespace frontend {

// What runAndWait throws for a call it did not run: the window thread refuses calls (refuseCalls()), or
// refused it while it waited for its turn.
class CallsRefused : public std::runtime_error {
 public:
  CallsRefused() : std::runtime_error("The window takes no more calls") {}
};

class WindowThread {
 public:
  // Whatever calls it from another thread must be gone before it is destroyed.
  virtual ~WindowThread() = default;

  // Runs call on the window thread and returns once it has run there; on the window thread itself it
  // runs at once. The window thread goes on taking its messages meanwhile, and takes the call inside
  // whatever loop it is in (its own, or that of a modal box an earlier call opened). Throws what call
  // throws, on the calling thread; throws CallsRefused, without running call, once refuseCalls() has
  // come, also for a call that waited for its turn when it came. A call that has started is always
  // waited for to its end: it uses what the caller holds.
  virtual void runAndWait(const std::function<void()>& call) = 0;

  // Queues call to run on the window thread after the calls queued before it, and returns at once.
  // Posted calls are run also after refuseCalls() (the end of a run comes back this way); only those
  // still queued when the WindowThread is destroyed are lost. What a posted call throws is dropped: a
  // call that can fail shows its own error. From any thread.
  virtual void post(std::function<void()> call) = 0;

  // From now on runAndWait runs no call and throws CallsRefused, and one waiting for its turn returns so
  // at once: for a window going away or a session ending, where nothing may wait for the operator again.
  // Cannot be undone. On the window thread.
  virtual void refuseCalls() noexcept = 0;
};

}  // namespace frontend
