/*
 * Runs queued calls on the thread that made the object: wake posts a message to a hidden window,
 * whose procedure then runs the queue.
 */
#include "winapp/Win32WindowThread.h"

#include "winapp/WindowClass.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"RaduzizoKRU.WindowThread";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Win32WindowThread::Win32WindowThread() {
  registerWindowClass(kClassName, &Win32WindowThread::procedure);
  window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  // Messages sent during CreateWindowExW still find a null pointer here and take the default
  // handling.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32WindowThread::~Win32WindowThread() {
  refuseCalls();
  // The window outlives this body, as members are destroyed after it; clearing the pointer keeps
  // its last messages away from the object.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void Win32WindowThread::wake() {
  PostMessageW(window_.get(), kRunQueued, 0, 0);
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
