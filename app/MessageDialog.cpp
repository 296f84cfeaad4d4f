#include "app/MessageDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextOption>
#include <QVBoxLayout>

#include "app/ApplicationTitle.h"
#include "frontend/WindowGeometry.h"

namespace app {

namespace {

// The message as a word-wrapped label lays it out, except that a word longer than a line (a long run in
// a server's error text) is broken where it must be instead of running past the edge and being cut off.
class MessageText : public QLabel {
 public:
  MessageText(const QString& text, int wrapWidth, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFixedSize(measure(wrapWidth));
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(contentsRect()), text(), textOption(Qt::AlignVCenter));
  }

 private:
  // A label's own text settings, with the wrap that also breaks inside words.
  QTextOption textOption(Qt::Alignment vertical) const {
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeft | vertical));
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(qRound(QFontMetricsF(font(), this).horizontalAdvance(u'x') * 8));
    return option;
  }

  // The lines the text takes at that width, and exactly their size.
  QSize measure(int wrapWidth) const {
    if (text().isEmpty()) {
      return {0, fontMetrics().height()};
    }
    // Measured by the painting's own layout, which needs an active painter; a picture costs no pixels.
    QPicture picture;
    QPainter painter(&picture);
    painter.setFont(font());
    return painter.boundingRect(QRectF(0, 0, wrapWidth, 0), text(), textOption(Qt::AlignTop))
        .toAlignedRect()
        .size();
  }
};

}  // namespace

void showMessageDialog(const QString& text) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  QDialog dialog;
  dialog.setObjectName(QStringLiteral("MessageDialog"));
  dialog.setWindowTitle(applicationTitle());
  dialog.setWindowModality(Qt::ApplicationModal);

  auto* label = new MessageText(text, frontend::messageWrapWidth(screen.width()), &dialog);

  // QDialog turns Escape and the close box into reject(), so the one button also serves as cancel.
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->setCenterButtons(true);
  // A button of its own rather than the standard one, which some styles give an icon.
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  dialog.adjustSize();
  // Centred with its frame, which the window system reports once the native window exists.
  dialog.winId();
  const QSize outer = dialog.frameGeometry().size();
  dialog.move(frontend::centredStart(screen.x(), screen.width(), outer.width()),
              frontend::centredStart(screen.y(), screen.height(), outer.height()));
  dialog.exec();
}

}  // namespace app
