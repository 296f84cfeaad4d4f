#include "winapp/SessionEndHold.h"

namespace winapp {

namespace {

// Ends every modal box of this thread; each closes once control is back in its own loop.
void closeBoxesOfThisThread() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t windowClass[16] = {};
        GetClassNameW(window, windowClass, 16);
        if (lstrcmpW(windowClass, L"#32770") == 0) {
          EndDialog(window, IDCANCEL);
        }
        return TRUE;
      },
      0);
}

}  // namespace

void holdSessionEnd(Win32WindowThread& windowThread, const std::function<bool()>& runEnded) {
  windowThread.refuseCalls();
  if (windowThread.insideCall()) {
    // A box of the run is open below this message: the run goes on only once this returns, so the box
    // is closed and the run left to stop at its next statement's end as far as the session lets it.
    closeBoxesOfThisThread();
    return;
  }
  MSG message;
  while (!runEnded()) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace winapp
