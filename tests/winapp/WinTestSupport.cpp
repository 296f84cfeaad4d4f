/*
 * Gives the tests hands and eyes for real windows: keyboard and mouse input goes in through the
 * system, pumpMessages delivers it on the test's own thread, and the reading helpers report what
 * the windows then show. Modal boxes block the caller, so DialogWatcher works from a thread timer
 * that the box's own message loop dispatches; its check records each new box before closing it.
 * The timer finds its watcher through one shared pointer, so watchers must not overlap and must
 * live on the thread that opens the boxes.
 */
#include "tests/winapp/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "winapp/MessageLoop.h"

namespace wintest {

namespace {

DialogWatcher* activeWatcher = nullptr;

void sendKey(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  // These keys share scan codes with the numeric keypad; the extended flag tells Windows the
  // separate key is meant.
  if (virtualKey == VK_DELETE || virtualKey == VK_LEFT || virtualKey == VK_RIGHT || virtualKey == VK_HOME ||
      virtualKey == VK_END || virtualKey == VK_DOWN || virtualKey == VK_UP) {
    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  SendInput(1, &input, sizeof(input));
}

// Carries no position: the button acts wherever the cursor is, so clickAt moves it first.
void sendMouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(input));
}

}  // namespace

void pumpMessages(HWND form) {
  // Input reaches the queue through the system's input processing, which takes a moment.
  for (int round = 0; round < 5; ++round) {
    Sleep(10);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message is swallowed, so a form that closes ends neither this loop nor the test.
      if (message.message == WM_QUIT) {
        continue;
      }
      // An earlier message may have destroyed the form, hence the check each time. A key that
      // handleFormKeys has taken must not be dispatched as well.
      if (form != nullptr && IsWindow(form) && winapp::handleFormKeys(form, message)) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

bool pumpUntil(HWND form, const std::function<bool()>& done, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  // The condition is tested before the clock, so one that comes true during the last pump still
  // counts, and a zero timeout still tests once.
  while (!done()) {
    if (GetTickCount64() >= end) {
      return false;
    }
    pumpMessages(form);
  }
  return true;
}

void pressKeys(HWND form, std::initializer_list<Key> keys) {
  for (const Key& key : keys) {
    if (key.modifier != 0) {
      sendKey(key.modifier, false);
    }
    sendKey(key.virtualKey, false);
    sendKey(key.virtualKey, true);
    if (key.modifier != 0) {
      sendKey(key.modifier, true);
    }
    // Handled before the next key goes out, so a focus change made by one key decides where the
    // next one lands.
    pumpMessages(form);
  }
}

void clickAt(HWND form, POINT screenPoint) {
  SetCursorPos(screenPoint.x, screenPoint.y);
  pumpMessages(form);
  sendMouse(MOUSEEVENTF_LEFTDOWN);
  pumpMessages(form);
  sendMouse(MOUSEEVENTF_LEFTUP);
  pumpMessages(form);
}

void clickControl(HWND form, HWND control) {
  // A control 200 pixels wide is clicked 20 from its left edge, one 30 wide at 15.
  RECT rect;
  GetWindowRect(control, &rect);
  // Radio buttons and check boxes take a click on their circle or text; the middle of the left part
  // hits both kinds and push buttons alike.
  clickAt(form, {rect.left + std::min<LONG>(20, (rect.right - rect.left) / 2), (rect.top + rect.bottom) / 2});
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring windowText(HWND window) {
  // One more for the terminating null; the count GetWindowTextW returns then trims the string, to
  // empty if the window has no text.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

LOGFONTW fontOf(HWND window) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (handle != nullptr) {
    GetObjectW(handle, sizeof(font), &font);
  }
  return font;
}

RECT rectInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // A top-level window keeps screen coordinates; a child's corners are converted as two points
  // into its parent's client area.
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) {
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

COMBOBOXINFO comboParts(HWND combo) {
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof(parts);
  GetComboBoxInfo(combo, &parts);
  return parts;
}

void expectDesignedPlaceAndOuterSize(HWND form) {
  RECT outer;
  GetWindowRect(form, &outer);
  EXPECT_EQ(outer.left, 199);
  EXPECT_EQ(outer.top, 212);
  EXPECT_EQ(outer.right - outer.left, 521);
  EXPECT_EQ(outer.bottom - outer.top, 306);
}

std::vector<HWND> threadWindows(const wchar_t* windowClass) {
  struct Search {
    const wchar_t* windowClass;
    std::vector<HWND> found;
  } search{windowClass, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(parameter);
        if (IsWindowVisible(window) && className(window) == search.windowClass) {
          search.found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program beside the test programs: build-windows/bin/RaduzizoKRU.exe.
std::filesystem::path builtProgram() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The first parent_path drops the file name, the second the test programs' folder.
  return std::filesystem::path(self).parent_path().parent_path() / L"bin" / L"RaduzizoKRU.exe";
}

HWND windowOf(DWORD process, const wchar_t* windowClass) {
  struct Search {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
  };
  Search search{process, windowClass, nullptr};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search.process && IsWindowVisible(window) && className(window) == search.windowClass) {
          search.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitForWindow(DWORD process, const wchar_t* windowClass) {
  // 300 tries 100 ms apart: about 30 seconds before giving up with null.
  for (int i = 0; i < 300; ++i) {
    if (const HWND found = windowOf(process, windowClass)) {
      return found;
    }
    Sleep(100);
  }
  return nullptr;
}

// Without a window, SetTimer ignores the id given and returns a new one, which KillTimer needs
// later.
DialogWatcher::DialogWatcher(Closing closing, std::function<void(HWND)> inspector)
    : closing_(closing),
      inspector_(std::move(inspector)),
      timer_(SetTimer(nullptr, 0, 20, &DialogWatcher::tick)) {
  activeWatcher = this;
}

DialogWatcher::~DialogWatcher() {
  KillTimer(nullptr, timer_);
  activeWatcher = nullptr;
}

std::vector<std::wstring> DialogWatcher::texts() const {
  std::vector<std::wstring> texts;
  for (const SeenDialog& dialog : seen_) {
    texts.push_back(dialog.text);
  }
  return texts;
}

void CALLBACK DialogWatcher::tick(HWND, UINT, UINT_PTR, DWORD) noexcept {
  if (activeWatcher != nullptr) {
    activeWatcher->check();
  }
}

void DialogWatcher::check() {
  for (const HWND dialog : threadWindows(L"#32770")) {
    // A box may stay visible for some ticks after its closing is asked for; without this list it
    // would be recorded twice. The handle is noted before the inspector runs, so a tick arriving
    // meanwhile skips it too.
    if (std::find(handled_.begin(), handled_.end(), dialog) != handled_.end()) {
      continue;
    }
    handled_.push_back(dialog);
    SeenDialog seen;
    seen.caption = windowText(dialog);
    GetWindowRect(dialog, &seen.rect);
    HWND ok = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const auto style = GetWindowLongPtrW(child, GWL_STYLE);
      if (className(child) == L"Button") {
        seen.buttons.push_back(windowText(child));
        if (GetDlgCtrlID(child) == IDOK) {
          ok = child;
          seen.defaultButtonIsOk = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        }
      } else if ((style & SS_TYPEMASK) == SS_ICON) {
        seen.stopIcon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
      } else {
        seen.text = windowText(child);
        seen.textControl = child;
        seen.textFont = fontOf(child);
      }
    }
    struct Others {
      HWND dialog;
      std::vector<HWND>& enabled;
    } others{dialog, seen.enabledOtherWindows};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
          auto& others = *reinterpret_cast<Others*>(parameter);
          if (window != others.dialog && IsWindowVisible(window) && IsWindowEnabled(window)) {
            others.enabled.push_back(window);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&others));
    if (inspector_) {
      inspector_(dialog);
    }
    seen.textControl = nullptr;
    seen_.push_back(std::move(seen));
    switch (closing_) {
      case Closing::Click:
        // Posted, not sent: the click closes the box, which should happen after this callback has
        // returned.
        PostMessageW(ok, BM_CLICK, 0, 0);
        break;
      case Closing::Enter:
        // Real keys go to the window with the focus, so the box must have it.
        sendKey(VK_RETURN, false);
        sendKey(VK_RETURN, true);
        break;
      case Closing::Escape:
        sendKey(VK_ESCAPE, false);
        sendKey(VK_ESCAPE, true);
        break;
    }
  }
}

}  // namespace wintest
