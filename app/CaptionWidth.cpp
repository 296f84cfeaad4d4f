#include "app/CaptionWidth.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

namespace app {

namespace {
// The window icon and the minimise, maximise and close buttons.
constexpr int kCaptionButtons = 4;
}  // namespace

int captionWidth(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int buttonWidth = metrics.height() * 3 / 2;
  return metrics.horizontalAdvance(title) + kCaptionButtons * buttonWidth + 2 * metrics.height();
}

}  // namespace app
