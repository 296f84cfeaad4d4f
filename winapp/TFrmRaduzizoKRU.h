#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/EngineSettings.h"
#include "engine/WindowInputs.h"
#include "frontend/EngineThread.h"
#include "winapp/FormFont.h"
#include "winapp/MainWindowDesign.h"
#include "winapp/MainWindowRun.h"
#include "winapp/RunProgress.h"
#include "winapp/StateCombo.h"
#include "winapp/TaskbarButton.h"
#include "winapp/Win32OperatorServices.h"
#include "winapp/Win32WindowThread.h"
#include "winapp/WinHandles.h"

namespace winapp {

// The main window FrmRaduzizoKRU with its controls, at 199, 212 with an outer size of 521 x 306 at 96 dpi
// (everything scaled at another setting). It owns the engine thread, and through it the update engine with
// its connection and query components, for the life of the program, and offers the engine what the
// operator chose. Controls are reached by their names ("ComboUF", "Button1"; the radio group's items are
// "RadioGroup1Local" and "RadioGroup1Estadual").
//
// A run works on the engine thread while this window's thread goes on taking its messages. Meanwhile the
// window takes no input, as under a modal box (a close, from the close box, Alt+F4 or the taskbar, is
// dropped), holds off a logoff or shutdown, and shows the run's progress on its taskbar button.
class TFrmRaduzizoKRU final : public engine::WindowInputs {
 public:
  // The settings are handed to the engine as they are; the window never shows them. The window is
  // created hidden, laid out for the screen's dpi setting unless told another.
  explicit TFrmRaduzizoKRU(engine::EngineSettings settings, Dpi dpi = Dpi::ofScreen());
  // Destroys the engine first (ZQuery2, ZConnection2, ZQuery1, ZConnection1) on its thread, once a run
  // still working has ended (its calls to the window are refused from then on), then the window if it is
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
  const TaskbarButton& taskbar() const noexcept { return taskbar_; }
  // From "Raduzizo" until the run's end has come back to this thread.
  bool running() const noexcept { return run_.running(); }
  unsigned runsStarted() const noexcept { return run_.started(); }
  // Whether the run was asked to stop after its statement in flight, as the session ends; from any thread.
  bool stopRequested() const noexcept { return progress_.stopRequested(); }

  engine::InstallationType installationType() const override;
  int stateIndex() const override;
  std::string stateText() const override;
  std::string serverAddress() const override;

  // The click handlers. Each runs through runHandler (ErrorBox.h) when the operator clicks. Button1Click
  // starts the run and returns; none of them does anything while a run works.
  void RadioGroup1Click();
  void Button1Click();
  void Button2Click();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void command(int id, WORD code);
  void radioClicked();

  // Destroyed in reverse: the engine thread, the run's life and what the run reports to, the window with
  // its controls, then what they used.
  Dpi dpi_;
  FontHandle font_;
  Win32OperatorServices services_;
  std::unique_ptr<StateCombo> comboUF_;
  engine::InstallationType chosenType_ = engine::InstallationType::None;
  HWND focusBeforeDeactivation_ = nullptr;
  bool destroyingWithObject_ = false;
  std::array<HWND, kControlCount> controls_ = {};
  WindowHandle window_;
  Win32WindowThread windowThread_;
  TaskbarButton taskbar_;
  RunProgress progress_;
  MainWindowRun run_;
  std::unique_ptr<frontend::EngineThread> engineThread_;
};

}  // namespace winapp
