// The main window as the form defines it, and how its controls behave, without any database.
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "engine/StateTable.h"
#include "tests/app/OperatorInput.h"

namespace {

const QString kRaduzizocao = QStringLiteral(u"Raduzizoção KRU 3.4");

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::substituteFormFont(); }

  void init() {
    form_ = std::make_unique<app::TFrmRaduzizoKRU>(engine::EngineSettings{});
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void controlsAsDesigned_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hiddenAtStart");

    QTest::newRow("FrmRaduzizoKRU") << "app::TFrmRaduzizoKRU"
                                    << "" << QRect(199, 212, 521, 306) << kRaduzizocao << false;
    QTest::newRow("GroupBox1") << "QGroupBox"
                               << "FrmRaduzizoKRU" << QRect(8, 8, 489, 169) << kRaduzizocao << false;
    QTest::newRow("RadioGroup1") << "QGroupBox"
                                 << "GroupBox1" << QRect(8, 24, 129, 121)
                                 << QStringLiteral(u"Tipo de Instalação") << false;
    QTest::newRow("GBEstadual") << "QGroupBox"
                                << "GroupBox1" << QRect(144, 24, 329, 121)
                                << QStringLiteral(u"Configuração Estadual") << true;
    QTest::newRow("LBLUF") << "QLabel"
                           << "GBEstadual" << QRect(24, 16, 14, 13) << "UF" << false;
    QTest::newRow("ComboUF") << "app::StateCombo"
                             << "GBEstadual" << QRect(24, 32, 41, 21) << "" << false;
    QTest::newRow("LBLIP") << "QLabel"
                           << "GBEstadual" << QRect(24, 64, 65, 13) << "IP do servidor" << false;
    QTest::newRow("EdtServidor") << "QLineEdit"
                                 << "GBEstadual" << QRect(24, 80, 121, 21) << "" << false;
    QTest::newRow("Button2") << "QPushButton"
                             << "FrmRaduzizoKRU" << QRect(339, 210, 75, 25) << "Sair" << false;
    QTest::newRow("Button1") << "QPushButton"
                             << "FrmRaduzizoKRU" << QRect(422, 209, 74, 25) << "Raduzizo" << false;
  }

  // Every control of the form: kind, parent, place and size, caption and whether it starts hidden. A
  // window resized afterwards leaves every control where it was.
  void controlsAsDesigned() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, hiddenAtStart);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget* control = name == form_->objectName() ? form_.get() : form_->findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget() != nullptr ? control->parentWidget()->objectName() : QString(), parent);
    // For the window itself place and size are those of its frame, caption included, as far as the
    // window system draws one. A label is as wide as its text in the font in use, and never narrower
    // than designed.
    if (control == form_.get()) {
      QCOMPARE(control->frameGeometry(), geometry);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->pos(), geometry.topLeft());
      QCOMPARE(label->height(), geometry.height());
      QCOMPARE(label->width(), qMax(geometry.width(), label->fontMetrics().horizontalAdvance(label->text())));
    } else {
      QCOMPARE(QRect(control->pos(), control->size()), geometry);
    }
    QCOMPARE(control->isHidden(), hiddenAtStart);

    QString shown;
    if (control == form_.get()) {
      shown = control->windowTitle();
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      shown = group->title();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      shown = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      shown = button->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      shown = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      shown = combo->currentText();
    }
    QCOMPARE(shown, caption);

    if (control != form_.get()) {
      const QRect before = control->geometry();
      form_->resize(800, 600);
      QCOMPARE(control->geometry(), before);
    }
  }

  // Tab goes RadioGroup1 (one stop for the group: its chosen item), the state, the server, "Sair",
  // "Raduzizo", and round again.
  void tabOrder() {
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus != nullptr);
      visited << focus->objectName();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    const QStringList expected = {"RadioGroup1Estadual", "ComboUF", "EdtServidor", "Button2", "Button1",
                                  "RadioGroup1Estadual"};
    QCOMPARE(visited, expected);
  }

  // The form font resolves to one that has the captions' accents; the form is in the button colour and
  // can be resized, minimised and maximised.
  void formLook() {
    const QFont font = form_->font();
    QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(font.pointSize(), 8);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics metrics(font);
    for (const QChar accented : QStringLiteral(u"çã")) {
      QVERIFY(metrics.inFontUcs4(accented.unicode()));
    }
    QCOMPARE(form_->findChild<QLabel*>("LBLIP")->font(), font);

    QCOMPARE(form_->palette().color(form_->backgroundRole()), form_->palette().color(QPalette::Button));
    QCOMPARE(form_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(form_->windowFlags().testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
  }

  // Two radio items, 0 "Local" and 1 "Estadual", nothing chosen at start; the state-level controls hide
  // for "Local" and come back for "Estadual" with what was typed into them.
  void radioGroupShowsAndHidesStateLevelControls() {
    auto* local = form_->findChild<QRadioButton*>("RadioGroup1Local");
    auto* estadual = form_->findChild<QRadioButton*>("RadioGroup1Estadual");
    QCOMPARE(local->text(), QStringLiteral("Local"));
    QCOMPARE(estadual->text(), QStringLiteral("Estadual"));
    QCOMPARE(form_->installationType(), -1);
    QVERIFY(!local->isChecked() && !estadual->isChecked());

    auto* group = form_->findChild<QWidget*>("GBEstadual");
    const QStringList stateLevel = {"GBEstadual", "LBLUF", "ComboUF", "LBLIP", "EdtServidor"};
    const auto visibleOnes = [&] {
      QStringList visible;
      for (const QString& name : stateLevel) {
        if (form_->findChild<QWidget*>(name)->isVisible()) {
          visible << name;
        }
      }
      return visible;
    };

    apptest::clickRadio(estadual);
    QCOMPARE(form_->installationType(), 1);
    QCOMPARE(visibleOnes(), stateLevel);

    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->setFocus();
    apptest::typeKeys("sp");
    form_->findChild<QLineEdit*>("EdtServidor")->setFocus();
    apptest::typeKeys("10.0.0.7");

    apptest::clickRadio(local);
    QCOMPARE(form_->installationType(), 0);
    QCOMPARE(visibleOnes(), QStringList());
    for (const QString& name : stateLevel) {
      QVERIFY2(form_->findChild<QWidget*>(name)->isHidden(), qPrintable(name));
    }
    QVERIFY(group->isHidden());

    apptest::clickRadio(estadual);
    QCOMPARE(visibleOnes(), stateLevel);
    QCOMPARE(form_->stateIndex(), 25);
    QCOMPARE(form_->stateText(), std::string("SP - 11"));
    QCOMPARE(form_->serverAddress(), std::string("10.0.0.7"));

    // Picking the chosen item again changes nothing.
    apptest::clickRadio(estadual);
    QCOMPARE(form_->installationType(), 1);
    QCOMPARE(visibleOnes(), stateLevel);
  }

  void stateComboEntries() {
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->count(), 28);
    for (int i = 0; i < combo->count(); ++i) {
      QCOMPARE(combo->itemText(i).toStdString(), std::string(engine::kStateEntries[static_cast<size_t>(i)]));
    }
    QCOMPARE(combo->itemText(0), QStringLiteral("AC - 68"));
    QCOMPARE(combo->itemText(27), QString());
    QCOMPARE(combo->view()->sizeHintForRow(0), 13);
    QCOMPARE(form_->stateIndex(), -1);
    QCOMPARE(form_->stateText(), std::string());
  }

  void stateComboTyping_data() {
    QTest::addColumn<QString>("keys");  // '\b' Backspace, '\x7f' Delete, '\030' Ctrl+X, '\032' Ctrl+Z
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("highlighted");

    QTest::newRow("first entry with that beginning") << "s" << 23 << "SC - 48"
                                                     << "C - 48";
    QTest::newRow("mixed case") << "sE" << 24 << "SE - 79"
                                << " - 79";
    QTest::newRow("shared code, first of two") << "ms - 8" << 11 << "MS - 84"
                                               << "4";
    QTest::newRow("second of two with that code") << "RN" << 19 << "RN - 84"
                                                  << " - 84";
    QTest::newRow("whole entry") << "to - 63" << 26 << "TO - 63"
                                 << "";
    QTest::newRow("no entry begins so") << "x" << -1 << "x"
                                        << "";
    QTest::newRow("completed, then no entry") << "sx" << -1 << "Sx"
                                              << "";
    QTest::newRow("backspace after completion") << "s\b" << -1 << "S"
                                                << "";
    QTest::newRow("backspace on a whole entry") << "ms - 84\b" << -1 << "MS - 8"
                                                << "";
    QTest::newRow("delete after completion") << "s\x7f" << -1 << "S"
                                             << "";
    QTest::newRow("typing again after backspace") << "s\bp" << 25 << "SP - 11"
                                                  << " - 11";
    // Taking the completed part away is not typing: the suggestion stays gone.
    QTest::newRow("cut the completed part") << "s\030" << -1 << "S"
                                            << "";
    QTest::newRow("typing again after the cut") << "s\030e" << 24 << "SE - 79"
                                                << " - 79";
    QTest::newRow("undo after completion") << "s\032" << -1 << "s"
                                           << "";
    QTest::newRow("typing again after the undo") << "s\032c" << 23 << "SC - 48"
                                                 << " - 48";
  }

  // What the engine reads (index and text) is what the operator sees selected, at once.
  void stateComboTyping() {
    QFETCH(QString, keys);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, highlighted);

    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->setFocus();
    apptest::typeKeys(keys);
    QCOMPARE(form_->stateIndex(), index);
    QCOMPARE(QString::fromStdString(form_->stateText()), text);
    QCOMPARE(combo->lineEdit()->selectedText(), highlighted);

    // Finishing the edit neither adds an entry nor changes the choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    form_->findChild<QWidget*>("EdtServidor")->setFocus();
    QCOMPARE(combo->count(), 28);
    QCOMPARE(form_->stateIndex(), index);
    QCOMPARE(QString::fromStdString(form_->stateText()), text);
  }

  // Pasting inserts text as typing does, so it completes; cutting all of it leaves no choice.
  void stateComboPasteAndCut() {
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("rn"));
    apptest::typeKeys("\026");
    QCOMPARE(form_->stateIndex(), 19);
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("RN - 84"));
    QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral(" - 84"));

    apptest::typeKeys("\001\030");
    QCOMPARE(form_->stateIndex(), -1);
    QCOMPARE(combo->lineEdit()->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("RN - 84"));

    // Pasted over the highlighted part, as a key typed there would be.
    apptest::typeKeys("p");
    QCOMPARE(form_->stateIndex(), 13);
    QGuiApplication::clipboard()->setText(QStringLiteral("r"));
    apptest::typeKeys("\026");
    QCOMPARE(form_->stateIndex(), 17);
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("PR - 86"));
    QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral(" - 86"));
  }

  // The empty last entry is a choice of its own, from the keyboard or from the list.
  void stateComboEmptyLastEntry() {
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->setFocus();
    apptest::typeKeys("t");
    QCOMPARE(form_->stateIndex(), 26);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(form_->stateIndex(), 27);
    QCOMPARE(form_->stateText(), std::string());

    apptest::typeKeys("a");
    QCOMPARE(form_->stateIndex(), 0);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex last = list->model()->index(27, 0);
    list->scrollTo(last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(last).center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(form_->stateIndex(), 27);
    QCOMPARE(form_->stateText(), std::string());
  }

  // "Sair" closes the main window, which ends the event loop with exit code 0.
  void sairEndsTheApplication() {
    QTimer::singleShot(0, form_.get(), [this] {
      QTest::mouseClick(form_->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form_->isVisible());
  }

 private:
  std::unique_ptr<app::TFrmRaduzizoKRU> form_;
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
