/*
 * Wakes the window thread by posting runQueued to the event loop of receiver_'s thread.
 */
#include "app/QtWindowThread.h"

namespace app {

QtWindowThread::~QtWindowThread() {
  refuseCalls();
}

void QtWindowThread::wake() {
  QMetaObject::invokeMethod(
      &receiver_, [this] { runQueued(); }, Qt::QueuedConnection);
}

}  // namespace app
