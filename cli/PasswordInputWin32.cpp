#include <windows.h>

#include "cli/PasswordInput.h"
#include "platform/Utf16.h"

namespace cli {

namespace {

// The console's echo off while this lives.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (::GetConsoleMode(input_, &saved_)) {
      changed_ = ::SetConsoleMode(input_, (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                              ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) != 0;
    }
  }
  ~EchoOff() {
    if (changed_) {
      ::SetConsoleMode(input_, saved_);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool changed_ = false;
};

}  // namespace

bool standardInputIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> readConsoleLineWithoutEcho() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  const EchoOff echoOff(input);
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
