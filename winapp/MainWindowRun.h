#pragma once

#include <windows.h>

#include <exception>

#include "frontend/EngineThread.h"
#include "winapp/RunProgress.h"
#include "winapp/Win32WindowThread.h"
#include "winapp/WinHandles.h"

namespace winapp {

// The life of an update run as the main window sees it, on the window thread: from "Raduzizo" until the
// run's end has come back. Meanwhile the window takes no input, as under a modal box, holds off a logoff
// or shutdown, and shows the run's progress; at the end an error that ended the run is shown, input comes
// back, and a close the run asked for is done.
class MainWindowRun {
 public:
  MainWindowRun(const WindowHandle& window, Win32WindowThread& windowThread, RunProgress& progress) noexcept
      : window_(window), windowThread_(windowThread), progress_(progress) {}
  MainWindowRun(const MainWindowRun&) = delete;
  MainWindowRun& operator=(const MainWindowRun&) = delete;

  // Starts a run on the engine thread, unless one works already.
  void start(frontend::EngineThread& engineThread);
  // From start() until the run's end has come back to this thread.
  bool running() const noexcept { return running_; }
  // How many runs start() has begun: a run that ends at once is seen to have started.
  unsigned started() const noexcept { return started_; }
  // The run's own close of the main window (kCloseMainWindow), done once its end has come back.
  void closeAfterRun() noexcept { closeAfterRun_ = true; }
  // The session ends while the run works (WM_ENDSESSION): the run is asked to stop, and the session held
  // until it has (SessionEndHold.h); its end then shows nothing, as the operator is gone.
  void holdSessionEnd();

 private:
  void finished(std::exception_ptr error);

  const WindowHandle& window_;  // the main window, while it is there
  Win32WindowThread& windowThread_;
  RunProgress& progress_;
  bool running_ = false;
  unsigned started_ = 0;
  bool closeAfterRun_ = false;
  bool ending_ = false;  // inside finished()
  bool sessionEnding_ = false;
};

}  // namespace winapp
