#pragma once

#include <QString>

class QRadioButton;
class QWidget;

namespace apptest {

// A mouse click where a radio button really takes it, whatever the widget's size.
void clickRadio(QRadioButton* radio);

// Keys as the operator's keyboard sends them, to whichever widget has the focus; '\b' is Backspace,
// '\x7f' Delete, and the other control characters '\001' to '\032' are Ctrl with their letter ('\030' is
// Ctrl+X, '\032' Ctrl+Z). ASCII only.
void typeKeys(const QString& keys);

// Focuses the control, then types.
void typeInto(QWidget* control, const QString& keys);

}  // namespace apptest
