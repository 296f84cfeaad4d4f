// RaduzizoKRU.exe started as a process beside the cross-built client DLLs, clicked through a local run
// against the real Firebird server whose first pass keeps the server busy until the test lets it go: the
// window is never hung meanwhile (as HungWindowCheck, a program of its own, sees it), a second click and
// every way of closing it start and end nothing and are not kept for later, and the run ends as before.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/engine/LocalDatabases.h"
#include "tests/support/ClientLibraries.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPasswords.h"
#include "tests/winapp/HeldStatement.h"
#include "tests/winapp/WinTestSupport.h"

#ifndef RADUZIZO_HUNG_CHECK_PATH
#error "RADUZIZO_HUNG_CHECK_PATH must name HungWindowCheck.exe"
#endif

namespace {

namespace fs = std::filesystem;
using wintest::Process;

constexpr const wchar_t* kCaption = L"Raduzizoção KRU 3.4";

// Whether `done` holds within a minute, asked every 50 ms.
bool becomes(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) {
      return true;
    }
    Sleep(50);
  }
  return done();
}

// The control of the program's window with that text, at any depth.
HWND controlWithText(HWND form, const wchar_t* text) {
  struct Search {
    const wchar_t* text;
    HWND found;
  } search{text, nullptr};
  EnumChildWindows(
      form,
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(parameter);
        if (wintest::windowText(window) == search.text) {
          search.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void sendInput(std::initializer_list<INPUT> inputs) {
  for (INPUT input : inputs) {
    SendInput(1, &input, sizeof(input));
    Sleep(30);
  }
}
INPUT key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}
INPUT mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}
void realClick(POINT at) {
  SetCursorPos(at.x, at.y);
  Sleep(50);
  sendInput({mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)});
}
POINT centre(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// HungWindowCheck's exit code for the window: 0 not hung and answered within 2 s.
DWORD hungWindowCheck() {
  const Process check(fs::path(RADUZIZO_HUNG_CHECK_PATH), L"\"" + std::wstring(kCaption) + L"\"");
  return check.started() ? check.exitCode(10000) : 99;
}

// Whether the window has painted what was invalidated within the time.
bool repaints(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  for (int i = 0; i < 20; ++i) {
    Sleep(50);
    if (!GetUpdateRect(window, nullptr, FALSE)) {
      return true;
    }
  }
  return false;
}

TEST(LongRun, TheWindowStaysAliveTakesNoSecondRunOrCloseAndEndsTheRunAsBefore) {
  testsupport::loadClientLibraries();  // for the test's own connections
  const fs::path built = wintest::builtProgram();
  ASSERT_TRUE(fs::exists(built));
  const fs::path folder =
      fs::temp_directory_path() / ("RaduzizoKRU long run " + std::to_string(GetCurrentProcessId()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(built, folder / "RaduzizoKRU.exe");
  for (const fs::path& file : testsupport::clientLibraryFiles()) {
    fs::copy_file(file, folder / file.filename());
  }
  enginetest::LocalDatabases local;
  const wintest::HeldStatement held;
  std::ofstream(folder / "insert_KRU.sql", std::ios::binary)
      << local.item(1) + "\r\n" + held.line() + "\r\n" + local.item(2) + "\r\n";
  std::ofstream(folder / "insert_option_KRU.sql", std::ios::binary) << local.item(3) + "\r\n";
  std::ofstream(folder / "insert_PEL.sql", std::ios::binary) << local.pelItem(1) + "\r\n";
  const testsupport::ScopedEnvironment password("KRU_LOCAL_PASSWORD", testsupport::localPassword());

  {
    const Process program(folder / "RaduzizoKRU.exe");
    ASSERT_TRUE(program.started());
    const HWND form = wintest::waitForWindow(program.id(), L"TFrmRaduzizoKRU");
    ASSERT_NE(form, nullptr);
    SetForegroundWindow(form);
    ASSERT_TRUE(becomes([&] { return GetForegroundWindow() == form; }));
    realClick(centre(controlWithText(form, L"Local")));
    const HWND button1 = controlWithText(form, L"Raduzizo");
    realClick(centre(button1));
    const HWND waitWindow = wintest::waitForWindow(program.id(), L"WaitWindow");
    ASSERT_NE(waitWindow, nullptr);
    ASSERT_TRUE(becomes([&] { return held.running(); })) << "the held line never ran";

    EXPECT_EQ(hungWindowCheck(), 0u) << "at the start of the statement";
    EXPECT_FALSE(IsWindowEnabled(form));
    EXPECT_TRUE(repaints(form));
    EXPECT_TRUE(repaints(waitWindow));

    // A second click, Alt+F4, the close box and the taskbar's "Close window".
    realClick(centre(button1));
    SetForegroundWindow(form);
    sendInput({key(VK_MENU, false), key(VK_F4, false), key(VK_F4, true), key(VK_MENU, true)});
    RECT outer;
    GetWindowRect(form, &outer);
    realClick({outer.right - 4 - GetSystemMetrics(SM_CXSIZE) / 2,
               outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2});
    PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Past the 5 s after which a window that takes no message counts as hung; the line runs on until
    // it is let go.
    Sleep(6000);

    EXPECT_EQ(hungWindowCheck(), 0u) << "6 s into the statement";
    EXPECT_TRUE(held.running()) << "the checks ran after the statement";
    EXPECT_TRUE(IsWindow(form));
    EXPECT_TRUE(IsWindow(waitWindow));
    EXPECT_EQ(program.exitCode(0), static_cast<DWORD>(STILL_ACTIVE));
    held.release();

    const HWND box = wintest::waitForWindow(program.id(), L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(FindWindowExW(box, nullptr, nullptr, L"Raduzizocao efetuada com sucesso!!!"), nullptr);
    // Nothing of the closing tries was kept for now: the outcome stays until the operator closes it.
    Sleep(1500);
    EXPECT_TRUE(IsWindow(box));
    EXPECT_TRUE(IsWindow(form));
    EXPECT_EQ(hungWindowCheck(), 0u) << "with the closing message up";
    SetForegroundWindow(box);
    ASSERT_TRUE(becomes([&] { return GetForegroundWindow() == box; }));
    sendInput({key(VK_RETURN, false), key(VK_RETURN, true)});
    EXPECT_EQ(program.exitCode(30000), 0u);
  }

  EXPECT_EQ(local.stampedRows(), 2);
  for (int id = 1; id <= 3; ++id) {
    EXPECT_EQ(local.product.count("select * from " + local.items + " where ID = " + std::to_string(id)), 1)
        << id;
  }
  EXPECT_EQ(local.product.count("select * from " + local.items), 3);
  EXPECT_EQ(local.pel.count("select * from " + local.pelItems), 1);
  EXPECT_EQ(std::ifstream(folder / "log.txt", std::ios::binary).peek(), std::ifstream::traits_type::eof());
  fs::remove_all(folder);
}

}  // namespace
