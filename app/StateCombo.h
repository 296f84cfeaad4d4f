#pragma once

#include <QComboBox>
#include <QString>

namespace app {

// The state choice: an editable drop-down list whose item index always matches what the operator sees.
// Edits complete as frontend::completeStateEdit decides; text that begins no entry leaves no entry
// selected (index -1) and is never added to the list. The list rows are 13 pixels high. After a
// completion, a pick from the list and when the operator leaves it, the field shows its text from the
// start.
class StateCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit StateCombo(QWidget* parent = nullptr);

 public:
  // Opens the list under the combo box, as wide as its widest entry needs with the scroll bar.
  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);
  void clearSelectionKeepingText();
  // The field is narrower than an entry: it is scrolled back so that its text is read from the start,
  // the state before its code. With `highlightFrom`, the rest from there on stays highlighted and the
  // cursor after what was typed; otherwise the whole text is highlighted.
  void showFromStart(int highlightFrom);
  // Taken as each operator event comes, before the field changes: the length in UTF-8 of what the edit
  // can keep of the text (all but the highlighted part) tells whether it added any.
  void rememberField();

  std::size_t keptLength_ = 0;
  bool writing_ = false;
};

}  // namespace app
