#pragma once

#include <QWidget>

namespace app {

// "Aguarde..." while a run works: a borderless 100 x 16 window without a taskbar entry, a white
// rectangle with a one-pixel black frame and, over it, the text centred in a transparent label of 98
// pixels at the top left. Its shape and label are its children and go with it.
class WaitWindow : public QWidget {
  Q_OBJECT

 public:
  WaitWindow();

  // Places the window at the centre of the desktop, shows it and paints it before returning, so that it
  // is on screen before the run goes on.
  void showPainted();
};

}  // namespace app
