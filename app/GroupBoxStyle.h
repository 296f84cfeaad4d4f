#pragma once

#include <QProxyStyle>

namespace app {

// The form's group boxes as operators know them: an etched frame whose top line runs through the middle
// of the title, the title a little in from the left on a gap in that line. Children placed below the
// title never touch the frame line.
class GroupBoxStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
};

}  // namespace app
