/*
 * Shows a small borderless window reading "Aguarde..." that is drawn without a running message
 * loop. The constructor creates it hidden; showPainted() places it and forces a WM_PAINT, which
 * procedure() passes to paint(). The window's user data leads procedure() back to its object.
 */
#include "winapp/WaitWindow.h"

#include "frontend/FormDesign.h"
#include "frontend/WindowGeometry.h"
#include "winapp/BusyCursor.h"
#include "winapp/WindowClass.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"WaitWindow";
using frontend::kWaitLabelHeight;
using frontend::kWaitLabelWidth;
using frontend::kWaitWindowHeight;
using frontend::kWaitWindowWidth;

}  // namespace

WaitWindow::WaitWindow() : dpi_(Dpi::ofScreen()), font_(createFormFont(dpi_)) {
  registerWindowClass(kClassName, &WaitWindow::procedure);
  // The tool window style keeps it off the taskbar and out of Alt+Tab.
  window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0,
                                dpi_.scale(kWaitWindowWidth), dpi_.scale(kWaitWindowHeight), nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  // Messages sent during creation arrive before this is set, so procedure() must cope with a null
  // object.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void WaitWindow::showPainted() {
  // The virtual screen spans all monitors, and its origin is negative when one lies left of or
  // above the primary.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = dpi_.scale(kWaitWindowWidth);
  const int height = dpi_.scale(kWaitWindowHeight);
  // Shown active, as a form is: the boxes the run opens then come up above it, not under it.
  SetWindowPos(window_.get(), HWND_TOP,
               frontend::centredStart(left, GetSystemMetrics(SM_CXVIRTUALSCREEN), width),
               frontend::centredStart(top, GetSystemMetrics(SM_CYVIRTUALSCREEN), height), width, height,
               SWP_SHOWWINDOW);
  // Painted now, not when the message loop next asks: the run keeps the loop from running.
  RedrawWindow(window_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // GDI batches a thread's drawing calls; flushing puts the finished picture out now.
  GdiFlush();
}

LRESULT CALLBACK WaitWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  const auto* self = reinterpret_cast<const WaitWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paintStruct;
      // BeginPaint and EndPaint run even without an object: they validate the window, which would
      // otherwise be asked to paint again and again.
      const HDC dc = BeginPaint(window, &paintStruct);
      if (self != nullptr) {
        self->paint(dc);
      }
      EndPaint(window, &paintStruct);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the shape covers every pixel
    case WM_CLOSE:
      return 0;  // Alt+F4 on it: only the run that made it destroys it
    case WM_SETCURSOR:
      if (applyBusyCursor()) {
        // TRUE ends the handling here; DefWindowProcW could put the class cursor back.
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void WaitWindow::paint(HDC dc) const {
  RECT client;
  GetClientRect(window_.get(), &client);
  {
    const SelectedObject pen(dc, GetStockObject(BLACK_PEN));
    const SelectedObject brush(dc, GetStockObject(WHITE_BRUSH));
    // The pen draws the border and the brush fills the inside. Right and bottom edges are
    // exclusive, so in a client area 200 wide the border's last column is 199, still visible.
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
  }
  const SelectedObject font(dc, font_.get());
  // Keeps the white fill behind the letters instead of painting a text background.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT label{0, 0, dpi_.scale(kWaitLabelWidth), dpi_.scale(kWaitLabelHeight)};
  DrawTextW(dc, L"Aguarde...", -1, &label, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace winapp
