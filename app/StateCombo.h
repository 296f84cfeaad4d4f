#pragma once

#include <QComboBox>
#include <QString>

namespace app {

// The state choice: an editable drop-down list whose item index always matches what the operator sees.
// Typing or pasting the beginning of an entry completes the text to the first entry with that beginning
// (ignoring case), selects that entry and highlights the completed part; text that begins no entry leaves
// no entry selected (index -1) and is never added to the list; an edit that only takes text away
// (Backspace, Delete, cut, undo) clears the selection and completes nothing. The list rows are 13 pixels
// high.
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
  void complete(const QString& typed);
  void clearSelectionKeepingText();
  // Taken as each operator event comes, before the field changes: the length of what the edit can keep
  // of the text (all but the highlighted part) tells whether it added any.
  void rememberField();

  qsizetype keptLength_ = 0;
  bool writing_ = false;
};

}  // namespace app
