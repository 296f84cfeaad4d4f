#include "cli/TerminalFrontEnd.h"

#include <utility>

#include "cli/StandardOutput.h"
#include "cli/TerminalProgress.h"

namespace cli {

TerminalFrontEnd::TerminalFrontEnd(engine::InstallationType installationType, StateChoice state,
                                   std::string serverAddress, std::FILE* messages, TerminalProgress& progress)
    : installationType_(installationType),
      state_(std::move(state)),
      serverAddress_(std::move(serverAddress)),
      messages_(messages),
      progress_(progress) {}

void TerminalFrontEnd::showMessage(const std::string& text) {
  progress_.suspend();
  std::string line = text;
  line += '\n';
  // A message nobody can read ends the run, as a message box that cannot be shown would.
  writeAndFlush(messages_, line);
  progress_.resume();
}

}  // namespace cli
