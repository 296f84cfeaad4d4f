/*
 * Builds and runs a modal message box whose size follows its text. showMessageDialog makes the
 * font, disables the thread's other windows and starts a dialog from an empty template. On
 * WM_INITDIALOG the dialog procedure passes the DialogContent to layOut, which measures the text,
 * creates the controls, then sizes and centres the dialog. The content stays on the caller's stack
 * while the dialog runs, which keeps its strings and font valid. Once the dialog has closed, the
 * disabled windows take input again.
 */
#include "winapp/MessageDialog.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "frontend/WindowGeometry.h"
#include "winapp/BusyCursor.h"
#include "winapp/FormFont.h"
#include "winapp/WinHandles.h"

namespace winapp {

namespace {

// Pixels at 96 dpi.
constexpr int kMargin = 12;
constexpr int kIconGap = 12;
constexpr int kButtonGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kCaptionPadding = 24;
constexpr int kTextId = 100;
constexpr int kIconId = 101;
// As a multi-line edit lays text out: wrapped at word breaks, and a word longer than a line broken
// inside it rather than cut off. The text control draws with the same rules (SS_EDITCONTROL).
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

// A dialog with no controls of its own; they are made in pixels once it exists.
struct alignas(DWORD) EmptyDialogTemplate {
  DLGTEMPLATE header;
  // The dialog functions read these three words directly behind the header; zeros mean no menu,
  // the standard dialog class and no title.
  WORD menu = 0;
  WORD windowClass = 0;
  WORD title = 0;
};

// Refers to the caller's strings but owns the font. It must outlive the dialog, as WM_SETFONT does
// not hand the font over to the controls.
struct DialogContent {
  const std::wstring& caption;
  const std::wstring& text;
  DialogIcon icon;
  Dpi dpi;
  FontHandle font;
};

// DT_CALCRECT draws nothing: it moves the bottom of the rectangle to the height of the wrapped
// text and draws the right edge in when the text is narrower than the wrap width, so a short text
// gives a small box.
SIZE textSize(HWND window, HFONT font, const std::wstring& text, int wrapWidth) {
  const WindowDc dc(window);
  const SelectedObject selected(dc.get(), font);
  RECT bounds{0, 0, wrapWidth, 0};
  // An empty text still takes one line.
  const wchar_t* shown = text.empty() ? L" " : text.c_str();
  const int length = text.empty() ? 1 : static_cast<int>(text.size());
  DrawTextW(dc.get(), shown, length, &bounds, kTextFormat | DT_CALCRECT);
  return {bounds.right, bounds.bottom};
}

// Measures in the system's caption font, not the form's. The result is a width for the whole
// window, so layOut takes the frame off before comparing it with client widths.
int captionWidth(HWND window, const std::wstring& caption, const Dpi& dpi) {
  NONCLIENTMETRICSW metrics{};
  // SystemParametersInfoW fills the structure only if its size is set first.
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  const FontHandle captionFont(CreateFontIndirectW(&metrics.lfCaptionFont));
  const WindowDc dc(window);
  const SelectedObject selected(dc.get(), captionFont.get());
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &extent);
  // The close box and the frame on either side.
  return extent.cx + 2 * metrics.iCaptionWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME) +
         dpi.scale(kCaptionPadding);
}

HWND createChild(HWND dialog, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
                 const RECT& place, HFONT font) {
  const HWND child = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, place.left,
                                     place.top, place.right - place.left, place.bottom - place.top, dialog,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// Works outwards from the text to the window. For example, without an icon at 96 dpi, a text of
// 200 by 13 pixels needs a client width of 12 + 200 + 12 = 224, unless the caption needs more. The
// button then starts at 12 + 13 + 12 = 37, and the client height is 37 + 23 + 12 = 72.
void layOut(HWND dialog, const DialogContent& content) {
  const Dpi& dpi = content.dpi;
  const int margin = dpi.scale(kMargin);
  const SIZE text = textSize(dialog, content.font.get(), content.text,
                             frontend::messageWrapWidth(GetSystemMetrics(SM_CXSCREEN)));

  int textLeft = margin;
  int bodyHeight = text.cy;
  if (content.icon == DialogIcon::Stop) {
    const int iconSize = GetSystemMetrics(SM_CXICON);
    const HWND icon = createChild(dialog, L"STATIC", nullptr, SS_ICON, kIconId,
                                  {margin, margin, margin + iconSize, margin + iconSize}, nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_HAND)), 0);
    textLeft += iconSize + dpi.scale(kIconGap);
    bodyHeight = std::max<int>(bodyHeight, iconSize);
  }
  // Centres a text lower than the icon beside it: with a 32-pixel icon and a 13-pixel text it
  // starts (32 - 13) / 2 = 9 pixels below the margin. A higher text starts at the margin itself.
  const int textTop = margin + (bodyHeight - text.cy) / 2;
  createChild(dialog, L"STATIC", content.text.c_str(), SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kTextId,
              {textLeft, textTop, textLeft + text.cx, textTop + text.cy}, content.font.get());

  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  // Growing an empty client area leaves just the frame: left and top become negative, so the
  // differences are what the frame adds to the width and the height.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int frameWidth = frame.right - frame.left;

  const int buttonWidth = dpi.scale(kButtonWidth);
  const int clientWidth = std::max({static_cast<int>(textLeft + text.cx + margin), buttonWidth + 2 * margin,
                                    captionWidth(dialog, content.caption, dpi) - frameWidth});
  const int buttonTop = margin + bodyHeight + dpi.scale(kButtonGap);
  const int buttonLeft = (clientWidth - buttonWidth) / 2;
  const HWND ok =
      createChild(dialog, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                  {buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + dpi.scale(kButtonHeight)},
                  content.font.get());
  const int clientHeight = buttonTop + dpi.scale(kButtonHeight) + margin;

  const int width = clientWidth + frameWidth;
  const int height = clientHeight + frame.bottom - frame.top;
  const int left = frontend::centredStart(0, GetSystemMetrics(SM_CXSCREEN), width);
  const int top = frontend::centredStart(0, GetSystemMetrics(SM_CYSCREEN), height);
  SetWindowTextW(dialog, content.caption.c_str());
  SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(ok);
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_INITDIALOG:
      try {
        layOut(dialog, *reinterpret_cast<const DialogContent*>(lParam));
      } catch (...) {
        // Without its controls the box can only be closed again; the caller sees it closed.
        EndDialog(dialog, IDABORT);
      }
      return FALSE;  // the focus is set
    case WM_COMMAND:
      // The dialog manager sends IDCANCEL for Escape and the close box although no button has that
      // id.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_SETCURSOR:
      if (applyBusyCursor()) {
        // The return value of a dialog procedure only tells that the message was handled; the
        // answer to WM_SETCURSOR itself has to be stored here.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The program's windows that take input now; the box disables them while it is open.
std::vector<HWND> enabledWindowsOfThisThread() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        // Windows already disabled are left out, so a box opened over another box, or during a
        // run, does not enable them when it closes.
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

void showMessageDialog(const std::wstring& caption, const std::wstring& text, DialogIcon icon) {
  const Dpi dpi = Dpi::ofScreen();
  DialogContent content{caption, text, icon, dpi, createFormFont(dpi)};
  EmptyDialogTemplate dialogTemplate{};
  dialogTemplate.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

  // Null when no window of this thread is active; the box then has no owner.
  const HWND owner = GetActiveWindow();
  // Collected before the dialog exists, so the dialog is not in the list and stays enabled.
  const std::vector<HWND> disabled = enabledWindowsOfThisThread();
  // The modal dialog would disable just its owner by itself.
  for (const HWND window : disabled) {
    EnableWindow(window, FALSE);
  }
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialogTemplate.header, owner, dialogProcedure,
                          reinterpret_cast<LPARAM>(&content));
  for (const HWND window : disabled) {
    EnableWindow(window, TRUE);
  }
  // The owner was still disabled when the dialog went away, so activation may have passed to
  // another window. It is brought back unless the owner has been destroyed meanwhile.
  if (owner != nullptr && IsWindow(owner)) {
    SetActiveWindow(owner);
  }
}

}  // namespace winapp
