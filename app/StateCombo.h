#pragma once

#include <QComboBox>
#include <QString>

namespace app {

// The state choice: an editable drop-down list whose item index always matches what the operator sees.
// Edits complete as frontend::completeStateEdit decides; text that begins no entry leaves no entry
// selected (index -1) and is never added to the list. The list rows are 13 pixels high.
class StateCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit StateCombo(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);
  void clearSelectionKeepingText();
  // Taken as each operator event comes, before the field changes: the length in UTF-8 of what the edit
  // can keep of the text (all but the highlighted part) tells whether it added any.
  void rememberField();

  std::size_t keptLength_ = 0;
  bool writing_ = false;
};

}  // namespace app
