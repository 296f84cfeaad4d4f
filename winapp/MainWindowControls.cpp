#include "winapp/MainWindowControls.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "frontend/FormDesign.h"

namespace winapp {

namespace {

constexpr const wchar_t* kBaseProperty = L"RaduzizoKRU.Base";

// A group box's window procedure passes the notifications of the controls inside it to the form, where
// their handlers are.
LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  const auto base = reinterpret_cast<WNDPROC>(GetPropW(window, kBaseProperty));
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
      RemovePropW(window, kBaseProperty);
      break;
    default:
      break;
  }
  return CallWindowProcW(base, window, message, wParam, lParam);
}

int textWidth(HWND window, HFONT font, const std::wstring& text) {
  const WindowDc dc(window);
  const SelectedObject selected(dc.get(), font);
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  return extent.cx;
}

}  // namespace

void createMainWindowControls(HWND form, const Dpi& dpi, HFONT font,
                              std::span<HWND, kControlCount> controls) {
  for (int i = 0; i < kControlCount; ++i) {
    const ControlDesign& design = kMainWindowDesign[i];
    const HWND parent = design.parent == kForm ? form : controls[design.parent];
    int width = dpi.scale(design.width);
    int height = dpi.scale(design.height);
    if (i == ComboUF) {
      // A drop-down combo box is created as high as it is with its list open.
      height += dpi.scale(kDropDownRows * frontend::kStateItemHeight + 2);
    }
    const HWND control = CreateWindowExW(design.exStyle, design.windowClass, design.caption, design.style,
                                         dpi.scale(design.left), dpi.scale(design.top), width, height, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
                                         GetModuleHandleW(nullptr), nullptr);
    controls[i] = control;
    if (i == ComboUF) {
      // Common Controls 6 takes the list's rows from here, not from the height above.
      SendMessageW(control, CB_SETMINVISIBLE, kDropDownRows, 0);
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (design.exStyle & WS_EX_CONTROLPARENT) {
      SetPropW(control, kBaseProperty,
               reinterpret_cast<HANDLE>(SetWindowLongPtrW(control, GWLP_WNDPROC,
                                                          reinterpret_cast<LONG_PTR>(&containerProcedure))));
    }
    if (i == LBLUF || i == LBLIP) {
      // The designed label sizes are those of the bitmap font "MS Sans Serif", which a substitute may
      // draw wider; as in the designer, a label is as wide as its text.
      width = std::max(width, textWidth(control, font, design.caption));
      SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

}  // namespace winapp
