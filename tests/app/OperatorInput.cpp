/*
 * Sends simulated mouse clicks and key presses through QTest; typeInto sets the focus, which
 * typeKeys looks up again for each character.
 */
#include "tests/app/OperatorInput.h"

#include <QApplication>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

namespace apptest {

void clickRadio(QRadioButton* radio) {
  QStyleOptionButton option;
  option.initFrom(radio);
  const QRect clickable = radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio);
  QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, clickable.center());
}

void typeKeys(const QString& keys) {
  for (const QChar key : keys) {
    QWidget* focus = QApplication::focusWidget();
    // On failure this leaves typeKeys with the remaining keys unsent, but the caller runs on.
    QVERIFY(focus != nullptr);
    // Tested before the control range: '\b' is 8 and would otherwise become Ctrl+H.
    if (key == QLatin1Char('\b')) {
      QTest::keyClick(focus, Qt::Key_Backspace);
    } else if (key == QChar(0x7f)) {
      QTest::keyClick(focus, Qt::Key_Delete);
    } else if (key.unicode() >= 0x01 && key.unicode() <= 0x1a) {
      // For '\003' this gives 'a' + 3 - 1 = 'c', so Ctrl+C.
      QTest::keyClick(focus, static_cast<char>('a' + key.unicode() - 1), Qt::ControlModifier);
    } else {
      QTest::keyClick(focus, key.toLatin1());
    }
  }
}

void typeInto(QWidget* control, const QString& keys) {
  control->setFocus();
  typeKeys(keys);
}

}  // namespace apptest
