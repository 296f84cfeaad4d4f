#pragma once

#include <QObject>
#include <functional>

#include "frontend/EngineThread.h"

namespace app {

// The Qt application's thread as the engine thread's window thread: calls are queued to it and run by
// whichever event loop it is in, the main one or a modal box's. Made on that thread.
class QtWindowThread final : public frontend::WindowThread {
 public:
  // Called from another thread, it blocks that thread until the call has run. A call the window thread
  // can no longer run (the application is going) throws std::runtime_error instead of returning as if
  // it had run.
  void runAndWait(const std::function<void()>& call) override;
  // Calls still queued when this object goes are dropped.
  void post(std::function<void()> call) override;

 private:
  QObject receiver_;
};

}  // namespace app
