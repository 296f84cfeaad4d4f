#include "app/WaitWindow.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/FormFont.h"
#include "frontend/FormDesign.h"
#include "frontend/WindowGeometry.h"

namespace app {

namespace {
constexpr int kWidth = frontend::kWaitWindowWidth;
constexpr int kHeight = frontend::kWaitWindowHeight;
constexpr int kLabelWidth = frontend::kWaitLabelWidth;
constexpr int kLabelHeight = frontend::kWaitLabelHeight;
// How long showing waits for the window system to map the window.
constexpr int kExposeTimeoutMs = 500;
}  // namespace

WaitWindow::WaitWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("WaitWindow"));
  // A wait window left on screen must not keep the application alive once the main window is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);

  auto* shape = new QFrame(this);
  shape->setObjectName(QStringLiteral("Shape1"));
  shape->setGeometry(0, 0, kWidth, kHeight);
  shape->setFrameStyle(QFrame::Box | QFrame::Plain);
  shape->setLineWidth(1);
  QPalette shapeColours = shape->palette();
  shapeColours.setColor(QPalette::Window, Qt::white);
  shapeColours.setColor(QPalette::WindowText, Qt::black);
  shape->setPalette(shapeColours);
  shape->setAutoFillBackground(true);

  auto* label = new QLabel(QStringLiteral("Aguarde..."), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(0, 0, kLabelWidth, kLabelHeight);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(formFont());
}

void WaitWindow::showPainted() {
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  move(frontend::centredStart(desktop.x(), desktop.width(), width()),
       frontend::centredStart(desktop.y(), desktop.height(), height()));
  show();
  // Under X11 the window is mapped asynchronously and cannot be painted before; operator input stays
  // queued meanwhile. The timer wakes the wait if the window system never answers.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(kExposeTimeoutMs);
  while (!windowHandle()->isExposed() && deadline.isActive()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
  repaint();
}

}  // namespace app
