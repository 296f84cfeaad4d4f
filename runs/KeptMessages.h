#pragma once

#include <string>
#include <utility>

#include "engine/OperatorServices.h"

namespace runs {

// The operator services of a run whose messages are shown together once it has ended: each message is
// kept with its line end; cursor and wait window have nothing to show; closing the main window only ends
// the run, as it would end the window's application.
class KeptMessages : public engine::OperatorServices {
 public:
  void showMessage(const std::string& text) override {
    text_ += text;
    text_ += '\n';
  }
  void setBusyCursor(bool) override {}
  void showWaitWindow() override {}
  void destroyWaitWindow() override {}
  void closeMainWindow() override {}

  // The messages so far, each with its line end; taking them leaves none.
  std::string take() noexcept { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace runs
