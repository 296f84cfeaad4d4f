#pragma once

#include <QObject>

#include "frontend/QueuedWindowThread.h"

namespace app {

// The Qt application's thread as the engine thread's window thread (frontend/WindowThread.h): calls are
// queued to it and run by whichever event loop it is in, the main one or a modal box's. Made and
// destroyed on that thread.
class QtWindowThread final : public frontend::QueuedWindowThread {
 public:
  QtWindowThread() = default;
  // Refuses calls; those still queued are dropped unrun.
  ~QtWindowThread() override;

 private:
  void wake() override;

  QObject receiver_;
};

}  // namespace app
