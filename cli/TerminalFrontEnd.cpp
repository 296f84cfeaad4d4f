#include "cli/TerminalFrontEnd.h"

#include <utility>

#include "cli/StandardOutput.h"
#include "cli/TerminalProgress.h"

namespace cli {

TerminalFrontEnd::TerminalFrontEnd(engine::InstallationType installationType, runs::StateChoice state,
                                   std::string serverAddress, std::FILE* messages, TerminalProgress& progress)
    : TargetInputs(installationType, std::move(state), std::move(serverAddress)),
      messages_(messages),
      progress_(progress) {}

void TerminalFrontEnd::showMessage(const std::string& text) {
  if (!outputError_.empty()) {
    return;
  }
  progress_.suspend();
  try {
    writeLineAndFlush(messages_, text, "\n");
  } catch (const OutputError& e) {
    // Ending the run here would leave its database cut in the middle of a script.
    outputError_ = e.what();
  }
  progress_.resume();
}

}  // namespace cli
