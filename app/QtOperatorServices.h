#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/OperatorServices.h"

class QWidget;

namespace app {

class WaitWindow;

// The operator services the engine uses, for the main window they were made for.
class QtOperatorServices final : public engine::OperatorServices {
 public:
  explicit QtOperatorServices(QWidget& mainWindow);
  // Destroys a wait window still on screen and gives back a busy cursor still set.
  ~QtOperatorServices() override;
  QtOperatorServices(const QtOperatorServices&) = delete;
  QtOperatorServices& operator=(const QtOperatorServices&) = delete;

  void showMessage(const std::string& text) override;
  // Setting it twice or clearing it when not set changes nothing: the cursor is either busy or not.
  void setBusyCursor(bool busy) override;
  void showWaitWindow() override;
  void destroyWaitWindow() override;
  void closeMainWindow() override;
  // True while closeMainWindow closes the window: that close is the run's own.
  bool closingMainWindow() const noexcept { return closing_; }

  // Runs an update. However it ends, returning or throwing, the wait window is gone and the cursor
  // restored before anything else is shown.
  void runUpdate(const std::function<void()>& run);

 private:
  QWidget& mainWindow_;
  std::unique_ptr<WaitWindow> waitWindow_;
  bool busy_ = false;
  bool closing_ = false;
};

}  // namespace app
