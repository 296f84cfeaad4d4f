#pragma once

#include <windows.h>

#include <cstdint>

struct ITaskbarList3;

namespace winapp {

// The progress shown on a window's taskbar button. Used on the window's thread only. Where the shell
// has no taskbar (or the button does not exist yet) every call does nothing and nothing fails.
class TaskbarButton {
 public:
  explicit TaskbarButton(HWND window) noexcept;
  ~TaskbarButton();
  TaskbarButton(const TaskbarButton&) = delete;
  TaskbarButton& operator=(const TaskbarButton&) = delete;

  // `done` of `total` (a total of 0 shows an empty bar); red from showError() on.
  void showProgress(std::uint64_t done, std::uint64_t total) noexcept;
  void showError() noexcept;
  // No progress on the button any more.
  void clear() noexcept;
  // The shell's message that the button was (re)made, e.g. after Explorer restarted: what was shown
  // goes on the new button. Returns whether `message` was that one.
  bool taskbarButtonCreated(UINT message) noexcept;

  // What was last asked for, whether or not a taskbar showed it.
  std::uint64_t done() const noexcept { return done_; }
  std::uint64_t total() const noexcept { return total_; }
  bool showing() const noexcept { return showing_; }
  bool error() const noexcept { return error_; }

 private:
  void apply() noexcept;

  HWND window_;
  UINT buttonCreatedMessage_;
  ITaskbarList3* taskbar_ = nullptr;
  bool comStarted_ = false;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  bool showing_ = false;
  bool error_ = false;
};

}  // namespace winapp
