#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/QtOperatorServices.h"
#include "app/QtWindowThread.h"
#include "engine/EngineSettings.h"
#include "engine/WindowInputs.h"
#include "frontend/EngineThread.h"

namespace Ui {
class TFrmRaduzizoKRU;
}

namespace app {

// The main window FrmRaduzizoKRU, built from the form VudavoziderKRU. It owns the engine thread, and
// through it the update engine with its connection and query components, for the life of the
// application, and offers the engine what the operator chose. Controls are reached by their object names
// ("ComboUF", "Button1", ...).
class TFrmRaduzizoKRU : public QWidget, public engine::WindowInputs {
  Q_OBJECT

 public:
  // The settings are handed to the engine as they are; the window never shows them.
  explicit TFrmRaduzizoKRU(engine::EngineSettings settings);
  // Destroys the engine first, on its thread (ZQuery2, ZConnection2, ZQuery1, ZConnection1), then any
  // wait window.
  ~TFrmRaduzizoKRU() override;

  engine::InstallationType installationType() const override;
  int stateIndex() const override;
  std::string stateText() const override;
  std::string serverAddress() const override;

  // The click handlers. Each runs through runHandler (ErrorBox.h) when the operator clicks.
  void RadioGroup1Click();
  // The update run, on the engine thread. Like a modal box, it returns once the run has ended: the
  // window thread meanwhile takes its messages, and the main window takes no input and refuses to be
  // closed except by the run itself. An error that ended the run is thrown here.
  void Button1Click();
  void Button2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A form's designed width and height are its outer size, frame and caption included. The frame
  // exists once a window manager has framed the window; the inside is then made what is left, once.
  void fitFrameToDesign();
  // Starts the run and waits for its end in an event loop of its own.
  void runOnEngineThread();

  std::unique_ptr<Ui::TFrmRaduzizoKRU> ui_;
  QtOperatorServices services_;
  QtWindowThread windowThread_;
  frontend::EngineThread engineThread_;
  bool frameFitted_ = false;
  bool runWorking_ = false;
};

}  // namespace app
