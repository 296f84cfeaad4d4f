/*
 * Paints group boxes that have both a title and a frame, and leaves everything else to the base
 * style. The order matters: the frame first, then a strip of background over its top line, then
 * the title on that strip.
 */
#include "app/GroupBoxStyle.h"

#include <qdrawutil.h>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace app {

namespace {
// The title starts this far in from the frame's left edge, with room either side in the frame line.
constexpr int kTitleIndent = 8;
constexpr int kTitleGap = 2;
}  // namespace

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
  const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || group == nullptr || group->text.isEmpty() ||
      !group->subControls.testFlag(SC_GroupBoxFrame)) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QFontMetrics& metrics = group->fontMetrics;
  const QRect title(group->rect.left() + kTitleIndent, group->rect.top(),
                    metrics.horizontalAdvance(group->text), metrics.height());
  QRect frame = group->rect;
  // The top line moves down to the title's middle: for a title 13 pixels high at y 0, to y 6.
  frame.setTop(title.center().y());
  qDrawShadeRect(painter, frame, group->palette, true, 1, 0);
  // Erases from 6 pixels in, the indent of 8 less the gap of 2, to 2 pixels past the title.
  painter->fillRect(title.adjusted(-kTitleGap, 0, kTitleGap, 0), group->palette.window());
  drawItemText(painter, title, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, group->palette,
               group->state.testFlag(State_Enabled), group->text, QPalette::WindowText);
}

}  // namespace app
