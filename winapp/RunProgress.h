#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/RunObserver.h"
#include "frontend/EngineThread.h"
#include "winapp/TaskbarButton.h"

namespace winapp {

// What ends a run that the window asked to stop.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("The run was stopped as the session ended") {}
};

// What the window follows of a run, told on the engine thread: the script bytes read and the first
// counted failure go to the taskbar button on the window's thread, with at most one update waiting there
// at a time so that a fast pass does not flood the window's queue; and a run asked to stop ends with
// RunStopped once the record of its current statement is written.
class RunProgress final : public engine::RunObserver {
 public:
  RunProgress(frontend::WindowThread& window, TaskbarButton& button) noexcept
      : window_(window), button_(button) {}
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // On the window thread, before a run starts: an empty bar and no stop asked.
  void start() noexcept;
  // On the window thread, once the run has ended: the button shows nothing any more.
  void finish() noexcept;
  // From any thread.
  void requestStop() noexcept { stop_ = true; }
  bool stopRequested() const noexcept { return stop_; }

  void statementDone(bool failed) override;
  void scriptBytesRead(std::uint64_t read, std::uint64_t total) override;
  void failureCounted() override;

 private:
  void schedule();

  frontend::WindowThread& window_;
  TaskbarButton& button_;
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> pending_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace winapp
