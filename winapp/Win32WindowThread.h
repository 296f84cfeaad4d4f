#pragma once

#include <windows.h>

#include "frontend/QueuedWindowThread.h"
#include "winapp/WinHandles.h"

namespace winapp {

// The window thread as the engine thread sees it (frontend/WindowThread.h): calls are queued for the
// thread that made this object and taken there through a hidden message-only window, so they run inside
// whatever message loop that thread is in (its own, or a modal box's). Made and destroyed on the window
// thread.
class Win32WindowThread final : public frontend::QueuedWindowThread {
 public:
  Win32WindowThread();
  // Refuses calls; those still queued are dropped unrun.
  ~Win32WindowThread() override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void wake() override;

  WindowHandle window_;
};

}  // namespace winapp
