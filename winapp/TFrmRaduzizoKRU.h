#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/UpdateEngine.h"
#include "engine/WindowInputs.h"
#include "winapp/FormFont.h"
#include "winapp/StateCombo.h"
#include "winapp/Win32OperatorServices.h"
#include "winapp/WinHandles.h"

namespace winapp {

// The main window FrmRaduzizoKRU with its controls, at 199, 212 with an outer size of 521 x 306 at 96 dpi
// (everything scaled at another setting). It owns the update engine with its connection and query
// components for the life of the program, and offers the engine what the operator chose. Controls are
// reached by their names ("ComboUF", "Button1"; the radio group's items are "RadioGroup1Local" and
// "RadioGroup1Estadual").
class TFrmRaduzizoKRU final : public engine::WindowInputs {
 public:
  // The settings are handed to the engine as they are; the window never shows them. The window is
  // created hidden, laid out for the screen's dpi setting unless told another.
  explicit TFrmRaduzizoKRU(engine::EngineSettings settings, Dpi dpi = Dpi::ofScreen());
  // Destroys the engine first (ZQuery2, ZConnection2, ZQuery1, ZConnection1), then the window if it is
  // still there, then any wait window.
  ~TFrmRaduzizoKRU() override;
  TFrmRaduzizoKRU(const TFrmRaduzizoKRU&) = delete;
  TFrmRaduzizoKRU& operator=(const TFrmRaduzizoKRU&) = delete;

  // Shows the window at its designed place, the focus on the first control in tab order.
  void show(int showCommand);
  HWND handle() const noexcept { return window_.get(); }
  // The control of that name, or nullptr.
  HWND control(std::wstring_view name) const;
  const Win32OperatorServices& services() const noexcept { return services_; }

  engine::InstallationType installationType() const override;
  int stateIndex() const override;
  std::string stateText() const override;
  std::string serverAddress() const override;

  // The click handlers. Each runs through runHandler (ErrorBox.h) when the operator clicks.
  void RadioGroup1Click();
  void Button1Click();
  void Button2Click();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void command(int id, WORD code);
  void radioClicked();

  // Destroyed in reverse: the engine, the window with its controls, then what they used.
  Dpi dpi_;
  FontHandle font_;
  Win32OperatorServices services_;
  std::unique_ptr<StateCombo> comboUF_;
  engine::InstallationType chosenType_ = engine::InstallationType::None;
  HWND focusBeforeDeactivation_ = nullptr;
  bool destroyingWithObject_ = false;
  HWND controls_[11] = {};
  WindowHandle window_;
  engine::UpdateEngine engine_;
};

}  // namespace winapp
