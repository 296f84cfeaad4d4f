#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace wintest {

// Handles every message waiting for this thread as the program's message loop does, after letting the
// system deliver the input sent so far.
void pumpMessages(HWND form);
// Pumps them until `done` holds or `milliseconds` have passed; returns whether it holds.
bool pumpUntil(HWND form, const std::function<bool()>& done, DWORD milliseconds);

// Real input through the system's input queue, delivered to the window with the keyboard focus or under
// the mouse; each call pumps the messages of `form` afterwards.
struct Key {
  WORD virtualKey;
  WORD modifier = 0;  // VK_SHIFT or VK_CONTROL held while the key is pressed, or 0
};
void pressKeys(HWND form, std::initializer_list<Key> keys);
void clickAt(HWND form, POINT screenPoint);
void clickControl(HWND form, HWND control);

// The window's class, text and font, and its rectangle in its parent's client coordinates (the screen's
// for a top-level window).
std::wstring className(HWND window);
std::wstring windowText(HWND window);
LOGFONTW fontOf(HWND window);
RECT rectInParent(HWND window);
// The edit field and the list of a combo box.
COMBOBOXINFO comboParts(HWND combo);
// The main window at 199, 212 with its frame and caption 521 x 306, as designed at 96 dpi.
void expectDesignedPlaceAndOuterSize(HWND form);
// The visible top-level windows of this thread with the given class.
std::vector<HWND> threadWindows(const wchar_t* windowClass);

// The program beside the test programs: build-windows/bin/RaduzizoKRU.exe.
std::filesystem::path builtProgram();

// A program started in its own folder as the current one; one still running at the end is terminated.
class Process {
 public:
  explicit Process(const std::filesystem::path& program, const std::wstring& arguments = L"") {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring commandLine =
        L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const std::wstring folder = program.parent_path().wstring();
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &info_) != FALSE;
  }
  ~Process() {
    if (started_) {
      if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
      }
      CloseHandle(info_.hThread);
      CloseHandle(info_.hProcess);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when it has not ended within the time.
  DWORD exitCode(DWORD milliseconds) const {
    WaitForSingleObject(info_.hProcess, milliseconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// The first visible top-level window of the process with that class, or nullptr.
HWND windowOf(DWORD process, const wchar_t* windowClass);
// The same, waiting for it up to 30 s.
HWND waitForWindow(DWORD process, const wchar_t* windowClass);

// What a modal box showed when it came up.
struct SeenDialog {
  std::wstring caption;
  std::wstring text;
  HWND textControl = nullptr;  // still valid in the inspector only
  bool stopIcon = false;
  std::vector<std::wstring> buttons;
  bool defaultButtonIsOk = false;
  RECT rect{};
  LOGFONTW textFont{};
  std::vector<HWND> enabledOtherWindows;  // top-level windows of this thread that still took input
};

// How the watcher closes each box: clicking "OK", or pressing Enter or Escape.
enum class Closing { Click, Enter, Escape };

// Watches for modal boxes of this thread while it lives: 20 ms after one comes up it records what it
// shows, calls the inspector if there is one, and closes it. A box nobody expects is closed as well, so
// no test hangs on it.
class DialogWatcher {
 public:
  explicit DialogWatcher(Closing closing = Closing::Click, std::function<void(HWND)> inspector = {});
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  const std::vector<SeenDialog>& seen() const { return seen_; }
  // The texts of the boxes seen so far.
  std::vector<std::wstring> texts() const;

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) noexcept;
  void check();

  Closing closing_;
  std::function<void(HWND)> inspector_;
  UINT_PTR timer_;
  std::vector<SeenDialog> seen_;
  std::vector<HWND> handled_;
};

}  // namespace wintest
