/*
 * Asks isatty once and changes no setting, so nothing needs putting back.
 */
#include <unistd.h>

#include "cli/Console.h"

namespace cli {

StandardErrorConsole::StandardErrorConsole() {
  console_ = ::isatty(STDERR_FILENO) == 1;
  clearsLines_ = console_;
}

StandardErrorConsole::~StandardErrorConsole() = default;

}  // namespace cli
