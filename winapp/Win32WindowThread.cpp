#include "winapp/Win32WindowThread.h"

#include <exception>
#include <memory>
#include <utility>

#include "winapp/WindowClass.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"RaduzizoKRU.WindowThread";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

// A call of runAndWait while it waits for its turn and its answer; guarded by mutex_.
struct Win32WindowThread::Waiting {
  explicit Waiting(const std::function<void()>& call) : call(call) {}
  const std::function<void()>& call;
  bool started = false;
  bool abandoned = false;  // refused before it started: never to run
  bool done = false;
  std::exception_ptr error;
};

Win32WindowThread::Win32WindowThread() : threadId_(GetCurrentThreadId()) {
  registerWindowClass(kClassName, &Win32WindowThread::procedure);
  window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32WindowThread::~Win32WindowThread() {
  refuseCalls();
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void Win32WindowThread::refuseCalls() noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    refusing_ = true;
  }
  answered_.notify_all();
}

void Win32WindowThread::runAndWait(const std::function<void()>& call) {
  if (GetCurrentThreadId() == threadId_) {
    if (refusing_) {
      throw CallsRefused();
    }
    call();
    return;
  }
  const auto waiting = std::make_shared<Waiting>(call);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (refusing_) {
      throw CallsRefused();
    }
    queue_.push_back([this, waiting] { runWaiting(*waiting); });
  }
  PostMessageW(window_.get(), kRunQueued, 0, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  // A call that has started is waited for to its end: it uses what the caller holds.
  answered_.wait(lock, [&] { return waiting->done || (refusing_ && !waiting->started); });
  if (!waiting->done) {
    waiting->abandoned = true;
    throw CallsRefused();
  }
  if (waiting->error) {
    std::rethrow_exception(waiting->error);
  }
}

void Win32WindowThread::runWaiting(Waiting& waiting) noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (waiting.abandoned || refusing_) {
      return;
    }
    waiting.started = true;
  }
  ++callDepth_;
  std::exception_ptr error;
  try {
    waiting.call();
  } catch (...) {
    error = std::current_exception();
  }
  --callDepth_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting.error = error;
    waiting.done = true;
  }
  answered_.notify_all();
}

void Win32WindowThread::post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(call));
  }
  PostMessageW(window_.get(), kRunQueued, 0, 0);
}

void Win32WindowThread::runQueued() noexcept {
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) {
        return;
      }
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      call();
    } catch (...) {
      // A posted call has nobody to report to; one that can fail shows its own error.
    }
  }
}

LRESULT CALLBACK Win32WindowThread::procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<Win32WindowThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == kRunQueued) {
    self->runQueued();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace winapp
