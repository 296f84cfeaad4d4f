#pragma once

#include <windows.h>

#include "winapp/FormFont.h"
#include "winapp/WinHandles.h"

namespace winapp {

// "Aguarde..." while a run works: a borderless 100 x 16 window without caption or taskbar button, a white
// rectangle with a one-pixel black frame and, over it, the text centred in the form font across the top
// 98 pixels. Destroyed with this object.
class WaitWindow {
 public:
  WaitWindow();
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;

  // Places the window at the centre of the desktop, shows it and paints it before returning: the run
  // that follows handles no messages until its first message box.
  void showPainted();
  HWND handle() const noexcept { return window_.get(); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void paint(HDC dc) const;

  Dpi dpi_;
  FontHandle font_;
  WindowHandle window_;
};

}  // namespace winapp
