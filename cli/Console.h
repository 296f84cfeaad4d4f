#pragma once

#include <cstdint>

namespace cli {

// Standard error as the progress line sees it, one implementation per platform (ConsolePosix.cpp,
// ConsoleWin32.cpp). Linux: a terminal (isatty) understands "\r\033[K". Windows: a console
// (GetConsoleMode; isatty is also true for NUL there) understands it once virtual-terminal processing is
// switched on, which older consoles refuse; the line is then redrawn with blanks instead. On Windows the
// console's output code page is set to UTF-8 for the messages. Whatever was changed is put back when
// this goes.
class StandardErrorConsole {
 public:
  StandardErrorConsole();
  ~StandardErrorConsole();
  StandardErrorConsole(const StandardErrorConsole&) = delete;
  StandardErrorConsole& operator=(const StandardErrorConsole&) = delete;

  bool isConsole() const noexcept { return console_; }
  // True when "\r\033[K" clears the line.
  bool clearsLines() const noexcept { return clearsLines_; }

 private:
  bool console_ = false;
  bool clearsLines_ = false;
  bool restoreMode_ = false;
  std::uint32_t savedMode_ = 0;
  std::uint32_t savedCodePage_ = 0;
};

}  // namespace cli
