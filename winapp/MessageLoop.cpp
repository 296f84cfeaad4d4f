#include "winapp/MessageLoop.h"

namespace winapp {

namespace {

bool isPushButton(HWND window) {
  wchar_t windowClass[16] = {};
  GetClassNameW(window, windowClass, 16);
  if (lstrcmpiW(windowClass, L"Button") != 0) {
    return false;
  }
  const auto type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

bool handleFormKeys(HWND form, MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(form, focus) && isPushButton(focus)) {
      SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
  }
  // Enter elsewhere becomes the dialog manager's "OK" command, which the form has no use for; an open
  // drop-down list still takes it.
  return IsDialogMessageW(form, &message) != FALSE;
}

int runMessageLoop(HWND form) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(form) && handleFormKeys(form, message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace winapp
