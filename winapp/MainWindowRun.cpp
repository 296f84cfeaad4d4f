#include "winapp/MainWindowRun.h"

#include "winapp/ErrorBox.h"
#include "winapp/SessionEndHold.h"

namespace winapp {

namespace {

// Shown by the system while the window holds off a logoff or shutdown.
constexpr const wchar_t* kShutdownBlockReason = L"Raduzizocao em andamento. Aguarde o fim.";

}  // namespace

void MainWindowRun::start(frontend::EngineThread& engineThread) {
  if (running_) {
    return;
  }
  // No input until the run is over, as under a modal box; boxes the run opens keep it so (WM_ENABLE).
  running_ = true;
  ++started_;
  closeAfterRun_ = false;
  EnableWindow(window_.get(), FALSE);
  ShutdownBlockReasonCreate(window_.get(), kShutdownBlockReason);
  progress_.start();
  if (!engineThread.startRun([this](std::exception_ptr error) { finished(error); }, &progress_)) {
    finished(nullptr);
  }
}

void MainWindowRun::finished(std::exception_ptr error) {
  ending_ = true;
  progress_.finish();
  ShutdownBlockReasonDestroy(window_.get());
  if (sessionEnding_) {
    running_ = false;  // the operator is gone: no box, and the program ends with the session
    ending_ = false;
    return;
  }
  if (error) {
    // Shown while the window still takes no input, as it was while the run worked.
    runHandler([&] { std::rethrow_exception(error); });
  }
  running_ = false;
  ending_ = false;
  EnableWindow(window_.get(), TRUE);
  if (closeAfterRun_) {
    DestroyWindow(window_.get());
  }
}

void MainWindowRun::holdSessionEnd() {
  sessionEnding_ = true;
  progress_.requestStop();
  // The run's end is taken there, unless it is being taken already (its error box is open below).
  winapp::holdSessionEnd(windowThread_, [this] { return !running_ || ending_; });
}

}  // namespace winapp
