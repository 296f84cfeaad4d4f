#include "app/StateCombo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/FormDesign.h"
#include "frontend/StateCompletion.h"
#include "frontend/WindowGeometry.h"

namespace app {

namespace {

constexpr int kItemHeight = frontend::kStateItemHeight;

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
  connect(lineEdit(), &QLineEdit::textEdited, this, &StateCombo::edited);
  connect(this, &QComboBox::activated, this, [this] { showFromStart(0); });
  // Mouse edits (the context menu, a middle-button paste, a drop) reach the field itself.
  lineEdit()->installEventFilter(this);
}

void StateCombo::keyPressEvent(QKeyEvent* event) {
  rememberField();
  QComboBox::keyPressEvent(event);
}

void StateCombo::inputMethodEvent(QInputMethodEvent* event) {
  rememberField();
  QComboBox::inputMethodEvent(event);
}

bool StateCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    switch (event->type()) {
      case QEvent::ContextMenu:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::Drop:
        rememberField();
        break;
      default:
        break;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

void StateCombo::edited(const QString& text) {
  if (writing_) {
    return;
  }
  std::vector<std::string> entries;
  for (int i = 0; i < count(); ++i) {
    entries.push_back(itemText(i).toStdString());
  }
  const std::vector<std::string_view> views(entries.begin(), entries.end());
  const auto completion = frontend::completeStateEdit(text.toStdString(), keptLength_, views);
  if (!completion) {
    clearSelectionKeepingText();
    return;
  }
  const int index = static_cast<int>(completion->entry);
  const QString entry = itemText(index);
  {
    // Written as an edit of the field, not set, so that Ctrl+Z can take the completion back.
    const QScopedValueRollback<bool> writing(writing_, true);
    lineEdit()->selectAll();
    lineEdit()->insert(entry);
  }
  setCurrentIndex(index);
  // What matched is ASCII, so its length in bytes is its length on screen.
  showFromStart(static_cast<int>(completion->typedLength));
}

void StateCombo::showFromStart(int highlightFrom) {
  QLineEdit* field = lineEdit();
  // The field scrolls only as far as its cursor needs when it paints; painted once with the cursor at
  // the start, it keeps the start in view for a cursor that is already visible from there.
  field->setCursorPosition(0);
  if (field->isVisible()) {
    field->repaint();
  }
  const int length = static_cast<int>(field->text().size());
  field->setSelection(length, highlightFrom - length);
}

void StateCombo::showPopup() {
  QComboBox::showPopup();
  QAbstractItemView* list = view();
  QWidget* popup = list->window();
  const QScrollBar* scrollBar = list->verticalScrollBar();
  const int scrollBarWidth = scrollBar->isVisibleTo(popup) ? scrollBar->width() : 0;
  // The popup's frame around the rows, without the scroll bar.
  const int frame = popup->width() - list->viewport()->width() - scrollBarWidth;
  const int width =
      frontend::dropDownListWidth(popup->width(), list->sizeHintForColumn(0) + frame, scrollBarWidth);
  QRect geometry = popup->geometry();
  geometry.setWidth(width);
  // Kept on the screen: a list that would run past its right edge opens further left.
  const QRect screen = this->screen()->availableGeometry();
  if (geometry.right() > screen.right()) {
    geometry.moveRight(screen.right());
  }
  popup->setGeometry(geometry);
}

void StateCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the list takes the focus only for a while.
  if (event->reason() != Qt::PopupFocusReason) {
    lineEdit()->setCursorPosition(0);
  }
}

void StateCombo::clearSelectionKeepingText() {
  if (currentIndex() == -1) {
    return;
  }
  // Clearing the index empties the edit field; the operator's text stays.
  const QString text = lineEdit()->text();
  const int cursor = lineEdit()->cursorPosition();
  setCurrentIndex(-1);
  lineEdit()->setText(text);
  lineEdit()->setCursorPosition(cursor);
}

void StateCombo::rememberField() {
  const QLineEdit* field = lineEdit();
  keptLength_ = field->text().toStdString().size() - field->selectedText().toStdString().size();
}

}  // namespace app
