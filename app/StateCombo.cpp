#include "app/StateCombo.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace app {

namespace {

constexpr int kItemHeight = 13;

class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

}  // namespace

StateCombo::StateCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The completion below replaces Qt's own, which keeps the typed case and leaves the index unchanged
  // until the edit is finished.
  setCompleter(nullptr);
  setItemDelegate(new FixedHeightDelegate(this));
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (erasing_) {
      clearSelectionKeepingText();
    } else {
      complete(text);
    }
  });
}

void StateCombo::keyPressEvent(QKeyEvent* event) {
  // Deleting is not typing a beginning: Delete clears the selection as Backspace does, rather than
  // completing the rest just deleted again.
  erasing_ = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
  QComboBox::keyPressEvent(event);
  erasing_ = false;
}

void StateCombo::complete(const QString& typed) {
  for (int i = 0; i < count(); ++i) {
    const QString entry = itemText(i);
    if (!typed.isEmpty() && entry.startsWith(typed, Qt::CaseInsensitive)) {
      setCurrentIndex(i);  // also writes the entry's own text and case
      lineEdit()->setSelection(typed.size(), entry.size() - typed.size());
      return;
    }
  }
  clearSelectionKeepingText();
}

void StateCombo::clearSelectionKeepingText() {
  // Clearing the index empties the edit field; the operator's text stays.
  const QString text = lineEdit()->text();
  const int cursor = lineEdit()->cursorPosition();
  setCurrentIndex(-1);
  lineEdit()->setText(text);
  lineEdit()->setCursorPosition(cursor);
}

}  // namespace app
