#pragma once

#include <QComboBox>

namespace app {

// The state choice: an editable drop-down list whose item index always matches what the operator sees.
// Typing the beginning of an entry completes the text to the first entry with that beginning (ignoring
// case), selects that entry and highlights the completed part; text that begins no entry leaves no entry
// selected (index -1) and is never added to the list; Backspace (and Delete) clears the selection. The list
// rows are 13 pixels high.
class StateCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit StateCombo(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void complete(const QString& typed);
  void clearSelectionKeepingText();

  bool erasing_ = false;
};

}  // namespace app
