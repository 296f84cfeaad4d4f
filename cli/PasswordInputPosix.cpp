#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include "cli/PasswordInput.h"

namespace cli {

namespace {

// The terminal's settings as they were before the echo went off, for a signal that ends the program
// while a password is read (Ctrl-C, a closed terminal).
termios savedForSignal{};
volatile std::sig_atomic_t echoToRestore = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restoreEchoAndEnd(int signal) {
  if (echoToRestore != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedForSignal);
  }
  // The handler was reset on entry: the signal now ends the program as it would have.
  ::raise(signal);
}

// The terminal's echo off while this lives, and back on when a signal ends the program meanwhile.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
      return;
    }
    savedForSignal = saved_;
    echoToRestore = 1;
    struct sigaction action {};
    action.sa_handler = restoreEchoAndEnd;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (changed_) {
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    if (echoToRestore != 0) {
      echoToRestore = 0;
      for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
      }
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool changed_ = false;
};

}  // namespace

bool standardInputIsConsole() {
  return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readConsoleLineWithoutEcho(const std::string& prompt) {
  const EchoOff echoOff;
  showPrompt(prompt);
  return readLine(stdin);
}

}  // namespace cli
