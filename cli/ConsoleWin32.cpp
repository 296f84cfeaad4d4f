/*
 * Probes standard error once, switches on line clearing and UTF-8 output where needed, and records
 * which changes succeeded, so that the destructor undoes only those.
 */
#include <windows.h>

#include "cli/Console.h"

namespace cli {

StandardErrorConsole::StandardErrorConsole() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
  if (!console_) {
    return;
  }
  savedMode_ = mode;
  clearsLines_ = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (!clearsLines_ && ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    clearsLines_ = true;
    restoreMode_ = true;
  }
  savedCodePage_ = ::GetConsoleOutputCP();
  if (savedCodePage_ != CP_UTF8 && !::SetConsoleOutputCP(CP_UTF8)) {
    // Zero marks a code page that was not changed, so the destructor leaves it alone.
    savedCodePage_ = 0;
  }
}

StandardErrorConsole::~StandardErrorConsole() {
  if (restoreMode_) {
    ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), savedMode_);
  }
  if (savedCodePage_ != 0 && savedCodePage_ != CP_UTF8) {
    ::SetConsoleOutputCP(savedCodePage_);
  }
}

}  // namespace cli
