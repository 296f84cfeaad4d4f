#include <windows.h>

#include "cli/PasswordInput.h"
#include "platform/Utf16.h"

namespace cli {

namespace {

// The console's mode before the echo went off, for a Ctrl-C or Ctrl-Break that ends the program while a
// password is read: the console keeps its input mode after the program has gone.
HANDLE inputForSignal = nullptr;
DWORD savedForSignal = 0;

BOOL WINAPI restoreEchoAndEnd(DWORD /*event*/) {
  ::SetConsoleMode(inputForSignal, savedForSignal);
  return FALSE;  // the next handler, in the end the system's, ends the program as before
}

// The console's echo off while this lives, and back on when Ctrl-C ends the program meanwhile.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (::GetConsoleMode(input_, &saved_)) {
      inputForSignal = input_;
      savedForSignal = saved_;
      handler_ = ::SetConsoleCtrlHandler(restoreEchoAndEnd, TRUE) != 0;
      changed_ = ::SetConsoleMode(input_, (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                              ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) != 0;
    }
  }
  ~EchoOff() {
    if (changed_) {
      ::SetConsoleMode(input_, saved_);
    }
    if (handler_) {
      ::SetConsoleCtrlHandler(restoreEchoAndEnd, FALSE);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool changed_ = false;
  bool handler_ = false;
};

}  // namespace

bool standardInputIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> readConsoleLineWithoutEcho(const std::string& prompt) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  const EchoOff echoOff(input);
  showPrompt(prompt);
  std::wstring line;
  wchar_t buffer[256];
  DWORD read = 0;
  bool ended = false;
  while (!ended && ::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) &&
         read > 0) {
    for (DWORD i = 0; i < read && !ended; ++i) {
      if (buffer[i] == L'\n') {
        ended = true;
      } else if (buffer[i] != L'\r') {
        line += buffer[i];
      }
    }
  }
  ::SecureZeroMemory(buffer, sizeof buffer);
  if (!ended && line.empty()) {
    return std::nullopt;
  }
  return platform::toUtf8(line);
}

}  // namespace cli
