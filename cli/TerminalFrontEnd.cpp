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
      progress_(&progress) {}

TerminalFrontEnd::TerminalFrontEnd(engine::InstallationType installationType, StateChoice state,
                                   std::string serverAddress, std::string& messages)
    : installationType_(installationType),
      state_(std::move(state)),
      serverAddress_(std::move(serverAddress)),
      kept_(&messages) {}

void TerminalFrontEnd::showMessage(const std::string& text) {
  lastMessage_ = text;
  if (kept_ != nullptr) {
    *kept_ += text;
    *kept_ += '\n';
    return;
  }
  if (!outputError_.empty()) {
    return;
  }
  progress_->suspend();
  try {
    writeLineAndFlush(messages_, text, "\n");
  } catch (const OutputError& e) {
    // Ending the run here would leave its database cut in the middle of a script.
    outputError_ = e.what();
  }
  progress_->resume();
}

}  // namespace cli
