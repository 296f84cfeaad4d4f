#include "cli/TerminalFrontEnd.h"

#include <utility>

#include "cli/TerminalProgress.h"

namespace cli {

TerminalFrontEnd::TerminalFrontEnd(int installationType, StateChoice state, std::string serverAddress,
                                   std::FILE* messages, TerminalProgress& progress)
    : installationType_(installationType),
      state_(std::move(state)),
      serverAddress_(std::move(serverAddress)),
      messages_(messages),
      progress_(progress) {}

void TerminalFrontEnd::showMessage(const std::string& text) {
  progress_.suspend();
  std::fwrite(text.data(), 1, text.size(), messages_);
  std::fputc('\n', messages_);
  std::fflush(messages_);
  progress_.resume();
}

}  // namespace cli
