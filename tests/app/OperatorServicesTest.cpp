// The operator services the engine calls, the error box and the application title, each on its own.
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/ApplicationTitle.h"
#include "app/CaptionWidth.h"
#include "app/ErrorBox.h"
#include "app/FormFont.h"
#include "app/QtOperatorServices.h"
#include "db/DbError.h"
#include "frontend/DisplayText.h"
#include "tests/app/ModalCloser.h"
#include "textio/IoError.h"

namespace {

// The title rule applied to this test's own executable, OperatorServicesTest: its first character
// stays as it is, the rest is in lower case.
const QString kTitle = QStringLiteral("Operatorservicestest");

// As much as a message box shows of a long run of x.
const QString kMostShown(frontend::kMessageBoxCharacters, u'x');

// The message box as it came up: its text label, its geometry and what the label paints.
struct ShownMessage {
  QString text;
  QRect frame;
  QSize dialog;
  QMargins margins;
  QSize label;
  QFont font;
  QPalette palette;
  QImage painted;
};

// What a widget paints over white, without its background.
QImage paintedOnWhite(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

bool hasInk(const QImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) {
        return true;
      }
    }
  }
  return false;
}

bool isBusy() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

}  // namespace

class OperatorServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::substituteFormFont(); }

  void init() {
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
    services_ = std::make_unique<app::QtOperatorServices>(*mainWindow_);
  }

  void cleanup() {
    services_.reset();
    mainWindow_.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // The caption follows the running executable's name.
  void titleOfThisExecutable() { QCOMPARE(app::applicationTitle(), kTitle); }

  // Modal for the whole application, the application title, no icon, one "OK" button that is the
  // default, the text as given in the form font, centred on the screen; a short text leaves room for the
  // caption.
  void messageBox() {
    apptest::ModalCloser closer;
    services_->showMessage("Favor selecionar o tipo de Instalacao!");
    services_->showMessage("Fim!");
    QCOMPARE(closer.texts(), (QStringList{"Favor selecionar o tipo de Instalacao!", "Fim!"}));
    for (const apptest::SeenModal& box : closer.seen()) {
      QCOMPARE(box.title, kTitle);
      QCOMPARE(box.icon, QMessageBox::NoIcon);
      QCOMPARE(box.font, app::formFont());
      QCOMPARE(box.buttonsWithIcons, 0);
      QVERIFY2(box.width >= app::captionWidth(kTitle), qPrintable(QString::number(box.width)));
    }
  }

  void messageBoxLayout() {
    QRect dialogGeometry;
    QStringList buttons;
    bool okIsDefault = false;
    bool applicationModal = false;
    int pictures = 0;
    QTimer::singleShot(10, this, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      dialogGeometry = modal->frameGeometry();
      applicationModal = modal->windowModality() == Qt::ApplicationModal;
      for (QPushButton* button : modal->findChildren<QPushButton*>()) {
        buttons << button->text();
        okIsDefault = button->isDefault();
      }
      for (QLabel* label : modal->findChildren<QLabel*>()) {
        pictures += label->pixmap().isNull() ? 0 : 1;
      }
      modal->close();
    });
    services_->showMessage("Raduzizocao efetuada com sucesso!!!");
    QVERIFY(applicationModal);
    QCOMPARE(buttons, QStringList{"OK"});
    QVERIFY(okIsDefault);
    QCOMPARE(pictures, 0);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(qAbs(dialogGeometry.center().x() - screen.center().x()) <= 1,
             qPrintable(QString::number(dialogGeometry.x())));
    QVERIFY(qAbs(dialogGeometry.center().y() - screen.center().y()) <= 1);
  }

  // A long text breaks into lines no wider than half the screen, and fills them.
  void messageBoxWrapsAtHalfTheScreenWidth() {
    const std::string text =
        "Ocorreu um erro ao incluir registro: SQL Error: " + std::string(30, 'x') +
        " violation of PRIMARY or UNIQUE KEY constraint on table with a rather long name";
    int labelWidth = 0;
    int labelHeight = 0;
    int lineHeight = 0;
    QTimer::singleShot(10, this, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      auto* label = modal->findChild<QLabel*>();
      labelWidth = label->width();
      labelHeight = label->height();
      lineHeight = label->fontMetrics().lineSpacing();
      modal->close();
    });
    services_->showMessage(text);
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QVERIFY2(labelWidth <= half && labelWidth > half * 3 / 4, qPrintable(QString::number(labelWidth)));
    QVERIFY2(labelHeight >= 2 * lineHeight, qPrintable(QString::number(labelHeight)));
  }

  void messageBoxLaysOutAsAWrappedLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << "Raduzizocao efetuada com sucesso!!!";
    QTest::newRow("wrapped")
        << "Ocorreu um erro ao incluir registro: SQL Error: violation of PRIMARY or UNIQUE KEY "
           "constraint \"INTEG_6\" on table \"T\" Problematic key value is (\"ID\" = 1)";
    QTest::newRow("line breaks") << "ERROR:  duplicate key value violates unique constraint \"probe_pkey\"\n"
                                    "DETAIL:  Key (id)=(1) already exists.\n";
    QTest::newRow("tab") << "connection failed\n\tIs the server running locally?";
  }

  // Texts without a word longer than a line come out as a word-wrapped label at half the screen width
  // shows them: the same size and the same pixels, tabs expanded in both.
  void messageBoxLaysOutAsAWrappedLabel() {
    QFETCH(QString, text);
    const ShownMessage shown = showAndInspect(text);
    QCOMPARE(shown.text, text);
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QFontMetrics metrics(shown.font);
    QCOMPARE(shown.label, metrics
                              .boundingRect(QRect(0, 0, half, 0),
                                            Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft, text)
                              .size());

    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setWordWrap(true);
    reference.setText(text);
    reference.setFont(shown.font);
    reference.setPalette(shown.palette);
    reference.setFixedSize(shown.label);
    QVERIFY(hasInk(shown.painted, 0, shown.painted.height()));
    QCOMPARE(shown.painted, paintedOnWhite(reference));
  }

  void messageBoxBreaksALongWord_data() {
    QTest::addColumn<QString>("text");
    const QString run = QString(300, QLatin1Char('x'));
    QTest::newRow("between words") << "SQL Error: " + run + " fim";
    QTest::newRow("alone") << run;
    QTest::newRow("among lines")
        << "Ocorreu um erro ao incluir registro:\n" + QString(150, QLatin1Char('9')) + run +
               "\nviolation of PRIMARY or UNIQUE KEY constraint on table with a long name";
  }

  // A word wider than half the screen is broken inside, so that the box keeps to half the screen and
  // every line of the text is painted inside it.
  void messageBoxBreaksALongWord() {
    QFETCH(QString, text);
    const ShownMessage shown = showAndInspect(text);
    QCOMPARE(shown.text, text);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int half = screen.width() / 2;
    QVERIFY2(shown.label.width() <= half, qPrintable(QString::number(shown.label.width())));
    QVERIFY2(shown.dialog.width() <= half + shown.margins.left() + shown.margins.right(),
             qPrintable(QString::number(shown.dialog.width())));
    QVERIFY(screen.contains(shown.frame));

    // No line is wider than the label, so the text needs at least this many.
    const QFontMetrics metrics(shown.font);
    const int ink =
        metrics.horizontalAdvance(QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));
    const int lines = (ink + shown.label.width() - 1) / shown.label.width();
    QVERIFY2(shown.label.height() >= lines * metrics.height(),
             qPrintable(QString("%1 px for %2 lines").arg(shown.label.height()).arg(lines)));
    // Each of them is painted where the label has room for it.
    for (int top = 0; top + metrics.height() <= shown.label.height(); top += metrics.lineSpacing()) {
      QVERIFY2(hasInk(shown.painted, top, top + metrics.height()),
               qPrintable(QString("line at %1").arg(top)));
    }
  }

  // Escape closes the box as its one button does.
  void messageBoxEscape() {
    bool closed = false;
    QTimer::singleShot(10, this, [&] {
      QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
      closed = true;
    });
    services_->showMessage("KRU encontra-se raduzizodo!");
    QVERIFY(closed);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  void messageTextBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("SQL Error: x") << "SQL Error: x";
    QTest::newRow("utf-8") << QByteArray("n\xC3\xA3o") << QStringLiteral(u"não");
    QTest::newRow("latin-1") << QByteArray("n\xE3o") << QStringLiteral(u"não");
    QTest::newRow("cut utf-8 sequence") << QByteArray("fim \xC3") << QStringLiteral(u"fim Ã");
    // A text no screen could show, as of a failed statement of many megabytes, is cut for the box.
    QTest::newRow("beyond what a box shows")
        << QByteArray(frontend::kMessageBoxCharacters + 1000, 'x') << kMostShown + QChar(0x2026);
  }

  // Server error texts arrive in whatever encoding the server used; no byte is lost.
  void messageTextBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    apptest::ModalCloser closer;
    services_->showMessage(bytes.toStdString());
    QCOMPARE(closer.texts(), QStringList{shown});
  }

  // Busy or not, over every window and dialog; setting it twice needs one reset, and resetting what was
  // never set leaves someone else's cursor alone.
  void busyCursor() {
    services_->setBusyCursor(false);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    services_->setBusyCursor(true);
    services_->setBusyCursor(true);
    QVERIFY(isBusy());
    apptest::ModalCloser closer;
    services_->showMessage("busy");
    QVERIFY(closer.seen().front().busyCursor);
    services_->setBusyCursor(false);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    services_->setBusyCursor(true);
    services_.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // Frameless, no taskbar entry, 100 x 16 at the centre of the desktop, a white box with a black frame
  // and "Aguarde..." on it, already painted when the call returns; destroyed with its children.
  void waitWindow() {
    services_->showWaitWindow();
    QPointer<QWidget> window = apptest::shownWaitWindow();
    QVERIFY(window != nullptr);
    // What the window system holds for the window now, before any event was processed.
    const QImage painted = window->screen()->grabWindow(window->winId()).toImage();

    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window->windowType(), Qt::Tool);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(window->geometry(), QRect(desktop.x() + (desktop.width() - 100) / 2,
                                       desktop.y() + (desktop.height() - 16) / 2, 100, 16));
    QPointer<QLabel> label = window->findChild<QLabel*>("Label1");
    QPointer<QFrame> shape = window->findChild<QFrame*>("Shape1");
    QVERIFY(label != nullptr && shape != nullptr);
    QCOMPARE(label->text(), QStringLiteral("Aguarde..."));
    QCOMPARE(label->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(label->width(), 98);
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label->font(), app::formFont());
    QCOMPARE(shape->geometry(), QRect(0, 0, 100, 16));

    QCOMPARE(painted.size(), QSize(100, 16));
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 15), QPoint(99, 15), QPoint(50, 15)}) {
      QCOMPARE(QColor(painted.pixel(corner)), QColor(Qt::black));
    }
    QCOMPARE(QColor(painted.pixel(1, 1)), QColor(Qt::white));
    QCOMPARE(QColor(painted.pixel(97, 14)), QColor(Qt::white));
    int dark = 0;
    for (int x = 1; x < 99; ++x) {
      for (int y = 1; y < 15; ++y) {
        dark += qGray(painted.pixel(x, y)) < 128 ? 1 : 0;
      }
    }
    QVERIFY2(dark > 20, "no text painted");

    services_->destroyWaitWindow();
    QVERIFY(window.isNull());
    QVERIFY(label.isNull() && shape.isNull());
    QCOMPARE(apptest::shownWaitWindow(), nullptr);
  }

  // A wait window still up does not keep the application alive, and goes with the services.
  void waitWindowLeftOnScreen() {
    services_->showWaitWindow();
    QPointer<QWidget> window = apptest::shownWaitWindow();
    QVERIFY(window != nullptr);
    QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
    services_.reset();
    QVERIFY(window.isNull());
  }

  // However a run ends, returning or by an error that escapes it, the wait window is gone and the cursor
  // restored, before the error box comes up.
  void runUpdateEndsWaiting() {
    const auto startWaiting = [this] {
      services_->showWaitWindow();
      services_->setBusyCursor(true);
    };
    apptest::ModalCloser closer;
    app::runHandler([&] {
      services_->runUpdate([&] {
        startWaiting();
        throw std::runtime_error("File not found");
      });
    });
    QCOMPARE(closer.texts(), QStringList{"File not found."});
    QVERIFY(!closer.seen().front().waitWindowShown);
    QVERIFY(!closer.seen().front().busyCursor);

    services_->runUpdate(startWaiting);
    QCOMPARE(apptest::shownWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void closeMainWindow() {
    services_->closeMainWindow();
    QVERIFY(!mainWindow_->isVisible());
  }

  void errorBox_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("file not found") << QByteArray("File not found") << "File not found.";
    QTest::newRow("code without a text") << QByteArray("I/O error 32") << "I/O error 32.";
    QTest::newRow("ends in !") << QByteArray("Erro!") << "Erro!";
    QTest::newRow("ends in .") << QByteArray("Erro.") << "Erro.";
    QTest::newRow("ends in -, below .") << QByteArray("Erro -") << "Erro -";
    QTest::newRow("ends in /, above .") << QByteArray("a/") << "a/.";
    QTest::newRow("ends in a line break") << QByteArray("SQL Error: x\n") << "SQL Error: x\n";
    QTest::newRow("ends in a byte above 127") << QByteArray("n\xC3\xA3o") << QStringLiteral(u"não.");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("beyond what a box shows")
        << QByteArray(frontend::kMessageBoxCharacters, 'x') + "yz" << kMostShown + QChar(0x2026);
  }

  // An exception escaping a handler ends it and shows the stop box with the full-stop rule; the caller
  // goes on as if the handler had returned.
  void errorBox() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    apptest::ModalCloser closer;
    bool ranOn = false;
    app::runHandler([&] {
      throw std::runtime_error(message.toStdString());
      ranOn = true;
    });
    QVERIFY(!ranOn);
    QCOMPARE(closer.seen().size(), 1);
    const apptest::SeenModal& box = closer.seen().front();
    QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
    QCOMPARE(box.text, shown);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.font, app::formFont());
    QCOMPARE(box.buttonsWithIcons, 0);
    QVERIFY2(box.width >= app::captionWidth(kTitle), qPrintable(QString::number(box.width)));
  }

  // The errors that end a run come in the classes of the layers below.
  void errorBoxForEachErrorClass() {
    apptest::ModalCloser closer;
    app::runHandler([] { throw textio::IoError(2); });
    app::runHandler([] { throw db::DbError("Incorrect token followed by \":\""); });
    app::runHandler([] { throw 42; });
    QCOMPARE(closer.texts(),
             (QStringList{"File not found.", "Incorrect token followed by \":\"", "Unknown error."}));
    app::runHandler([] {});
    QCOMPARE(closer.seen().size(), 3);
  }

 private:
  // Shows the message box with the text and reads it while it is up.
  ShownMessage showAndInspect(const QString& text) {
    ShownMessage shown;
    QTimer::singleShot(10, this, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        return;
      }
      if (auto* label = modal->findChild<QLabel*>()) {
        shown = {label->text(), modal->frameGeometry(), modal->size(),    modal->layout()->contentsMargins(),
                 label->size(), label->font(),          label->palette(), paintedOnWhite(*label)};
      }
      modal->close();
    });
    services_->showMessage(text.toStdString());
    return shown;
  }

  std::unique_ptr<QWidget> mainWindow_;
  std::unique_ptr<app::QtOperatorServices> services_;
};

QTEST_MAIN(OperatorServicesTest)
#include "OperatorServicesTest.moc"
