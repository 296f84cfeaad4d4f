#pragma once

#include <string>
#include <utility>

#include "engine/WindowInputs.h"
#include "runs/StateChoice.h"

namespace runs {

// The window's inputs of one target's run as a command names them: the installation type, the state
// choice and the server address, fixed for the run.
class TargetInputs : public engine::WindowInputs {
 public:
  TargetInputs(engine::InstallationType installationType, StateChoice state, std::string serverAddress)
      : installationType_(installationType),
        state_(std::move(state)),
        serverAddress_(std::move(serverAddress)) {}

  engine::InstallationType installationType() const override { return installationType_; }
  int stateIndex() const override { return state_.index; }
  std::string stateText() const override { return state_.text; }
  std::string serverAddress() const override { return serverAddress_; }

 private:
  engine::InstallationType installationType_;
  StateChoice state_;
  std::string serverAddress_;
};

}  // namespace runs
