/*
 * Keeps one flag for the program's cursor state; a change of it makes the cursor under a resting
 * mouse follow at once.
 */
#include "winapp/BusyCursor.h"

#include <windows.h>

namespace winapp {

namespace {

bool busyShown = false;

// Asks the window under the mouse for its cursor again, as a mouse move would.
void refreshCursor() noexcept {
  POINT position{};
  GetCursorPos(&position);
  const HWND window = WindowFromPoint(position);
  // A window of another thread gets no message, as SendMessageW would wait for that thread to
  // answer.
  if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    SetCursor(LoadCursorW(nullptr, busyShown ? IDC_WAIT : IDC_ARROW));
    return;
  }
  const auto hitTest = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(position.x, position.y));
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(hitTest, WM_MOUSEMOVE));
}

}  // namespace

void setBusyCursor(bool busy) noexcept {
  if (busy == busyShown) {
    return;
  }
  // Stored before the refresh, as the WM_SETCURSOR sent there reads it back.
  busyShown = busy;
  refreshCursor();
}

bool busyCursorShown() noexcept {
  return busyShown;
}

bool applyBusyCursor() noexcept {
  if (!busyShown) {
    return false;
  }
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

}  // namespace winapp
