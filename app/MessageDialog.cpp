#include "app/MessageDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ApplicationTitle.h"

namespace app {

void showMessageDialog(const QString& text) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  QDialog dialog;
  dialog.setObjectName(QStringLiteral("MessageDialog"));
  dialog.setWindowTitle(applicationTitle());
  dialog.setWindowModality(Qt::ApplicationModal);

  auto* label = new QLabel(&dialog);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  // A label left to itself wraps at a width of its own choosing; the text gets the lines it takes at
  // half the screen width, and the label exactly their size.
  const QRect wrapped = label->fontMetrics().boundingRect(QRect(0, 0, screen.width() / 2, 0),
                                                          Qt::TextWordWrap | Qt::AlignLeft, text);
  label->setFixedSize(wrapped.size());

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
  dialog.move(screen.x() + (screen.width() - outer.width()) / 2,
              screen.y() + (screen.height() - outer.height()) / 2);
  dialog.exec();
}

}  // namespace app
