/*
 * Opens the real boxes, wait window and cursor on the desktop and checks what Windows then reports
 * about them. A box call does not return until its box is closed, so each box test first creates a
 * DialogWatcher, whose timer fires inside the box's own message loop, records the box and closes
 * it. The expectations read that record, or what a callback measured while the box was open. The
 * wait window is checked live instead, through its handle and the pixels on the screen, and the
 * cursor by asking single windows which one they set.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "frontend/DisplayText.h"
#include "tests/winapp/WinTestSupport.h"
#include "winapp/BusyCursor.h"
#include "winapp/ErrorBox.h"
#include "winapp/MessageDialog.h"
#include "winapp/TFrmRaduzizoKRU.h"
#include "winapp/Win32OperatorServices.h"

namespace {

// The caption every box carries: this test program's own name, as the rule makes it.
constexpr const wchar_t* kTitle = L"Winoperatorservicestest";

POINT centreOf(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST(MessageBoxTest, ShowsTheTextUnderTheTitleWithOneDefaultOkAndNoIconCentredOnTheScreen) {
  // The form has to be visible, since the watcher lists visible windows alone; a hidden form would
  // leave enabledOtherWindows empty whatever the box did.
  winapp::TFrmRaduzizoKRU form({});
  form.show(SW_SHOWNORMAL);
  wintest::DialogWatcher watcher;
  winapp::showMessageBox("Favor selecionar o tipo de Instalacao!");

  ASSERT_EQ(watcher.seen().size(), 1u);
  const wintest::SeenDialog& box = watcher.seen()[0];
  EXPECT_EQ(box.caption, kTitle);
  EXPECT_EQ(box.text, L"Favor selecionar o tipo de Instalacao!");
  EXPECT_FALSE(box.stopIcon);
  EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(box.defaultButtonIsOk);
  EXPECT_STREQ(box.textFont.lfFaceName, L"MS Sans Serif");
  EXPECT_EQ(box.textFont.lfHeight, -11);
  const POINT centre = centreOf(box.rect);
  EXPECT_NEAR(centre.x, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(centre.y, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  // The main window took no input while the box was up, and takes it again afterwards.
  EXPECT_TRUE(box.enabledOtherWindows.empty());
  EXPECT_TRUE(IsWindowEnabled(form.handle()));
}

TEST(MessageBoxTest, EnterEscapeAndClickEachCloseIt) {
  for (const wintest::Closing closing :
       {wintest::Closing::Click, wintest::Closing::Enter, wintest::Closing::Escape}) {
    wintest::DialogWatcher watcher(closing);
    winapp::showMessageBox("Raduzizocao efetuada com sucesso!!!");
    EXPECT_EQ(watcher.seen().size(), 1u);
    EXPECT_TRUE(wintest::threadWindows(L"#32770").empty());
  }
}

// The text's lines are as wide as half the screen at most, a word longer than a line included, and
// every character of the text is drawn: the box is as high as its lines need.
TEST(MessageBoxTest, WrapsLongTextsAtHalfTheScreenWidth) {
  std::string words;
  for (int i = 0; i < 60; ++i) {
    words += "palavra ";
  }
  const std::string longWord(300, 'x');
  for (const std::string& text : {words, "Erro ao executar: " + longWord}) {
    LONG width = 0;
    LONG height = 0;
    LONG lineHeight = 0;
    // The label exists only while the box is open, so it is measured in the watcher's callback and
    // the sizes are carried out by reference.
    wintest::DialogWatcher watcher(wintest::Closing::Click, [&](HWND dialog) {
      const HWND label = GetDlgItem(dialog, 100);
      RECT rect;
      GetClientRect(label, &rect);
      width = rect.right;
      height = rect.bottom;
      const HDC dc = GetDC(label);
      // A new device context starts with the system font; without the label's own font the
      // measurements would not match what is drawn.
      const HGDIOBJ previous =
          SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
      TEXTMETRICW metrics;
      GetTextMetricsW(dc, &metrics);
      lineHeight = metrics.tmHeight;
      SIZE whole{};
      const std::wstring shown = wintest::windowText(label);
      // Measures the text as one unbroken line. At 3000 pixels on a screen 1920 wide, 3000 / 960
      // gives 3, so the label must be at least three lines high; the division rounds down, which
      // keeps this a lower bound.
      GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &whole);
      SelectObject(dc, previous);
      ReleaseDC(label, dc);
      // The lines the text needs at that width, at least.
      EXPECT_GE(height, lineHeight * (whole.cx / (GetSystemMetrics(SM_CXSCREEN) / 2)));
    });
    winapp::showMessageBox(text);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_LE(width, GetSystemMetrics(SM_CXSCREEN) / 2);
    // Wrapped lines may end short of the limit, but not by 80 pixels or more: on a screen 1920
    // wide the width has to lie from 881 to 960.
    EXPECT_GT(width, GetSystemMetrics(SM_CXSCREEN) / 2 - 80);
    EXPECT_GE(height, 2 * lineHeight);
  }
}

TEST(MessageBoxTest, IsAtLeastAsWideAsItsCaption) {
  const std::wstring caption = L"Uma legenda bem mais comprida que o texto da caixa";
  wintest::DialogWatcher watcher;
  winapp::showMessageDialog(caption, L"Ok", winapp::DialogIcon::None);
  ASSERT_EQ(watcher.seen().size(), 1u);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  const RECT& rect = watcher.seen()[0].rect;
  // iCaptionWidth is the width of a caption button, so the caption must fit with room for one
  // beside it.
  EXPECT_GT(rect.right - rect.left, extent.cx + metrics.iCaptionWidth);
}

TEST(ErrorBoxTest, AnErrorEscapingAHandlerIsShownWithTheStopIconAndTheFullStopRule) {
  struct Case {
    const char* message;
    const wchar_t* shown;
  };
  // Messages ending in a letter or a digit gain a full stop; the exclamation mark already ends its
  // message and stays alone.
  for (const Case& error : {Case{"File not found", L"File not found."},
                            Case{"I/O error 32", L"I/O error 32."}, Case{"Erro!", L"Erro!"}}) {
    wintest::DialogWatcher watcher;
    bool restOfHandlerRan = false;
    // runHandler has to catch the exception itself and return only after its box is closed;
    // otherwise the throw would end the test, or the count below would be 0.
    winapp::runHandler([&] {
      throw std::runtime_error(error.message);
      restOfHandlerRan = true;
    });
    ASSERT_EQ(watcher.seen().size(), 1u);
    const wintest::SeenDialog& box = watcher.seen()[0];
    EXPECT_EQ(box.text, error.shown);
    EXPECT_EQ(box.caption, kTitle);
    EXPECT_TRUE(box.stopIcon);
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_STREQ(box.textFont.lfFaceName, L"MS Sans Serif");
    EXPECT_FALSE(restOfHandlerRan);
  }
}

// A text no screen could show, as of a failed statement of many megabytes, is cut for either box.
TEST(ErrorBoxTest, BothBoxesCutATextBeyondWhatABoxShows) {
  // Two characters over the limit: both are dropped and a single ellipsis follows, so the shown
  // text is one character longer than the limit.
  const std::string huge = std::string(frontend::kMessageBoxCharacters, 'x') + "yz";
  const std::wstring shown = std::wstring(frontend::kMessageBoxCharacters, L'x') + L'\u2026';
  wintest::DialogWatcher watcher;
  winapp::showMessageBox(huge);
  winapp::runHandler([&] { throw std::runtime_error(huge); });
  ASSERT_EQ(watcher.seen().size(), 2u);
  // Compared inside EXPECT_TRUE so that a failure prints the length and not two huge texts.
  EXPECT_TRUE(watcher.seen()[0].text == shown) << watcher.seen()[0].text.size();
  EXPECT_TRUE(watcher.seen()[1].text == shown) << watcher.seen()[1].text.size();
}

TEST(ErrorBoxTest, AnythingElseThrownIsShownAsAnUnknownError) {
  wintest::DialogWatcher watcher;
  winapp::runHandler([] { throw 42; });
  EXPECT_EQ(watcher.texts(), std::vector<std::wstring>{L"Unknown error."});
}

// The colour of a pixel on the screen, as the display shows it.
COLORREF screenPixel(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return colour;
}

TEST(WaitWindowTest, IsPaintedAtTheDesktopCentreBeforeShowingReturns) {
  winapp::Win32OperatorServices services;
  services.showWaitWindow();
  // No message is handled from here on, as during a run.
  ASSERT_NE(services.waitWindow(), nullptr);
  const HWND window = services.waitWindow()->handle();
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 100);
  EXPECT_EQ(rect.bottom - rect.top, 16);
  // The virtual screen spans the monitors and may start below zero: with origin -1920 and width
  // 3840, left is -1920 + 1870 = -50.
  EXPECT_EQ(rect.left,
            GetSystemMetrics(SM_XVIRTUALSCREEN) + (GetSystemMetrics(SM_CXVIRTUALSCREEN) - 100) / 2);
  EXPECT_EQ(rect.top, GetSystemMetrics(SM_YVIRTUALSCREEN) + (GetSystemMetrics(SM_CYVIRTUALSCREEN) - 16) / 2);
  const auto style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME), 0);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

  // The frame is black, the inside white, and the text dark pixels in the middle of the top 13 rows.
  for (const POINT frame :
       {POINT{0, 0}, POINT{99, 0}, POINT{0, 15}, POINT{99, 15}, POINT{50, 15}, POINT{0, 8}}) {
    EXPECT_EQ(screenPixel(rect.left + frame.x, rect.top + frame.y), RGB(0, 0, 0))
        << frame.x << "," << frame.y;
  }
  for (const POINT inside : {POINT{2, 2}, POINT{97, 13}, POINT{5, 8}, POINT{94, 8}}) {
    EXPECT_EQ(screenPixel(rect.left + inside.x, rect.top + inside.y), RGB(255, 255, 255))
        << inside.x << "," << inside.y;
  }
  int textPixels = 0;
  // Start at opposite ends so the first text pixel sets both. With no text they would stay 100 and
  // 0, whose sum passes the centring check, so the pixel count has to catch that case.
  int leftmost = 100;
  int rightmost = 0;
  for (int y = 1; y < 13; ++y) {
    for (int x = 1; x < 99; ++x) {
      if (screenPixel(rect.left + x, rect.top + y) != RGB(255, 255, 255)) {
        ++textPixels;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
    }
  }
  EXPECT_GT(textPixels, 40);
  // Centred across the label's 98 pixels.
  EXPECT_NEAR(leftmost + rightmost, 98, 4);

  services.destroyWaitWindow();
  EXPECT_FALSE(IsWindow(window));
}

TEST(BusyCursorTest, TheWaitCursorCoversEveryWindowUntilItIsTakenBack) {
  winapp::TFrmRaduzizoKRU form({});
  form.show(SW_SHOWNORMAL);
  // System cursors are shared: loading one again gives the same handle, so handles can be
  // compared.
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const auto cursorOver = [](HWND window) {
    // Sends what Windows sends when the mouse moves over a client area, so the answer does not
    // depend on where the pointer really is.
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  {
    winapp::Win32OperatorServices services;
    services.setBusyCursor(true);
    for (const wchar_t* name : {L"Button1", L"RadioGroup1Local", L"GroupBox1"}) {
      EXPECT_EQ(cursorOver(form.control(name)), wait);
    }
    EXPECT_EQ(cursorOver(form.handle()), wait);
    bool busyInBox = false;
    wintest::DialogWatcher watcher(wintest::Closing::Click,
                                   [&](HWND dialog) { busyInBox = cursorOver(dialog) == wait; });
    services.showMessage("Durante a execucao");
    EXPECT_TRUE(busyInBox);
    services.setBusyCursor(false);
    EXPECT_EQ(cursorOver(form.control(L"Button1")), LoadCursorW(nullptr, IDC_ARROW));

    services.setBusyCursor(true);
  }
  // Services that go while busy give the cursor back.
  EXPECT_FALSE(winapp::busyCursorShown());
  EXPECT_EQ(cursorOver(form.control(L"Button1")), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
