#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "frontend/EngineThread.h"
#include "winapp/WinHandles.h"

namespace winapp {

// What runAndWait throws for a call it did not run.
class CallsRefused : public std::runtime_error {
 public:
  CallsRefused() : std::runtime_error("The window takes no more calls") {}
};

// The window thread as the engine thread sees it: calls are queued for the thread that made this object
// and taken there through a hidden message-only window, so they run inside whatever message loop that
// thread is in (its own, or a modal box's). Made and destroyed on the window thread; whatever calls it
// from another thread must be gone before it is destroyed.
class Win32WindowThread final : public frontend::WindowThread {
 public:
  Win32WindowThread();
  // Calls still queued are dropped unrun.
  ~Win32WindowThread() override;
  Win32WindowThread(const Win32WindowThread&) = delete;
  Win32WindowThread& operator=(const Win32WindowThread&) = delete;

  // On the window thread itself the call runs at once. From now on after refuseCalls(), and for a call
  // still waiting in the queue when refuseCalls() comes, throws CallsRefused without running it.
  void runAndWait(const std::function<void()>& call) override;
  void post(std::function<void()> call) override;

  // No call of runAndWait is run any more, and one waiting for its turn returns with CallsRefused: for a
  // window going away or a session ending, where nothing may wait for the operator again. Window thread.
  void refuseCalls() noexcept;
  // Whether the window thread is inside a call of runAndWait now (a modal box it opened, for one).
  bool insideCall() const noexcept { return callDepth_ > 0; }

 private:
  struct Waiting;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void runQueued() noexcept;
  void runWaiting(Waiting& waiting) noexcept;

  DWORD threadId_;
  WindowHandle window_;
  int callDepth_ = 0;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool refusing_ = false;
  std::deque<std::function<void()>> queue_;
};

}  // namespace winapp
