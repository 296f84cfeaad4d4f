#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "cli/PasswordInput.h"

namespace cli {

namespace {

// The terminal's echo off while this lives.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~EchoOff() {
    if (changed_) {
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool changed_ = false;
};

}  // namespace

bool standardInputIsConsole() {
  return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readConsoleLineWithoutEcho() {
  const EchoOff echoOff;
  return readLine(stdin);
}

}  // namespace cli
