#pragma once

#include <cstdio>
#include <string>

#include "engine/OperatorServices.h"
#include "runs/StateChoice.h"
#include "runs/TargetInputs.h"

namespace cli {

class TerminalProgress;

// The window's inputs as given on the command line, and the operator services of a terminal: each
// message is one line on stdout; cursor and wait window have nothing to show; closing the main window
// only ends the run, as it would end the window's application.
class TerminalFrontEnd : public runs::TargetInputs, public engine::OperatorServices {
 public:
  TerminalFrontEnd(engine::InstallationType installationType, runs::StateChoice state,
                   std::string serverAddress, std::FILE* messages, TerminalProgress& progress);

  // A line that cannot be written does not end the run: the run goes on to its end with its records,
  // its stamp rule and its logs, this and every later message unshown, and outputError() tells why.
  void showMessage(const std::string& text) override;
  void setBusyCursor(bool) override {}
  void showWaitWindow() override {}
  void destroyWaitWindow() override {}
  void closeMainWindow() override {}

  // Why the messages could not be written; empty while they could.
  const std::string& outputError() const noexcept { return outputError_; }

 private:
  std::FILE* messages_;
  TerminalProgress& progress_;
  std::string outputError_;
};

}  // namespace cli
