#pragma once

#include <cstdio>
#include <string>

#include "cli/StateChoice.h"
#include "engine/OperatorServices.h"
#include "engine/WindowInputs.h"

namespace cli {

class TerminalProgress;

// The window's inputs as given on the command line, and the operator services of a terminal: each
// message is one line on stdout; cursor and wait window have nothing to show; closing the main window
// only ends the run, as it would end the window's application.
class TerminalFrontEnd : public engine::WindowInputs, public engine::OperatorServices {
 public:
  TerminalFrontEnd(engine::InstallationType installationType, StateChoice state, std::string serverAddress,
                   std::FILE* messages, TerminalProgress& progress);
  // Keeps the messages, each with its line end, in `messages` instead, to be printed together later.
  TerminalFrontEnd(engine::InstallationType installationType, StateChoice state, std::string serverAddress,
                   std::string& messages);

  engine::InstallationType installationType() const override { return installationType_; }
  int stateIndex() const override { return state_.index; }
  std::string stateText() const override { return state_.text; }
  std::string serverAddress() const override { return serverAddress_; }

  // A line that cannot be written does not end the run: the run goes on to its end with its records,
  // its stamp rule and its logs, this and every later message unshown, and outputError() tells why.
  void showMessage(const std::string& text) override;
  void setBusyCursor(bool) override {}
  void showWaitWindow() override {}
  void destroyWaitWindow() override {}
  void closeMainWindow() override {}

  // Why the messages could not be written; empty while they could.
  const std::string& outputError() const noexcept { return outputError_; }
  // The last message shown, empty before the first.
  const std::string& lastMessage() const noexcept { return lastMessage_; }

 private:
  engine::InstallationType installationType_;
  StateChoice state_;
  std::string serverAddress_;
  std::FILE* messages_ = nullptr;
  TerminalProgress* progress_ = nullptr;
  std::string* kept_ = nullptr;
  std::string outputError_;
  std::string lastMessage_;
};

}  // namespace cli
