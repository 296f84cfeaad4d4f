#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "engine/OperatorServices.h"
#include "winapp/WaitWindow.h"

namespace winapp {

// Posted to the main window by closeMainWindow: the run's own close, carried out once the run is over.
inline constexpr UINT kCloseMainWindow = WM_APP + 10;

// The operator services the engine uses, for the main window they were made for.
class Win32OperatorServices final : public engine::OperatorServices {
 public:
  Win32OperatorServices() = default;
  // Destroys a wait window still on screen and gives back a busy cursor still set.
  ~Win32OperatorServices() override;
  Win32OperatorServices(const Win32OperatorServices&) = delete;
  Win32OperatorServices& operator=(const Win32OperatorServices&) = delete;

  // The window that closeMainWindow closes; set once it exists.
  void setMainWindow(HWND window) noexcept { mainWindow_ = window; }

  void showMessage(const std::string& text) override;
  void setBusyCursor(bool busy) override;
  void showWaitWindow() override;
  void destroyWaitWindow() override;
  // Closing is posted to the main window as kCloseMainWindow: the loop ends once the run is over.
  void closeMainWindow() override;

  // The wait window on screen, or nullptr.
  const WaitWindow* waitWindow() const noexcept { return waitWindow_.get(); }

 private:
  HWND mainWindow_ = nullptr;
  std::unique_ptr<WaitWindow> waitWindow_;
};

}  // namespace winapp
