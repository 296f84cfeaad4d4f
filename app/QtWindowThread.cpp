#include "app/QtWindowThread.h"

#include <QThread>
#include <exception>
#include <stdexcept>
#include <utility>

namespace app {

void QtWindowThread::runAndWait(const std::function<void()>& call) {
  if (QThread::currentThread() == receiver_.thread()) {
    call();
    return;
  }
  bool ran = false;
  std::exception_ptr error;
  // Qt must not see an exception; it is carried back to this thread.
  QMetaObject::invokeMethod(
      &receiver_,
      [&] {
        ran = true;
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) {
    std::rethrow_exception(error);
  }
  if (!ran) {
    throw std::runtime_error("The window closed before it could answer the update run");
  }
}

void QtWindowThread::post(std::function<void()> call) {
  QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
}

}  // namespace app
