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
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "engine/StateTable.h"
#include "tests/app/DrawnText.h"
#include "tests/app/ModalCloser.h"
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
    QCOMPARE(form_->installationType(), engine::InstallationType::None);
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
    QCOMPARE(form_->installationType(), engine::InstallationType::Estadual);
    QCOMPARE(visibleOnes(), stateLevel);

    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->setFocus();
    apptest::typeKeys("sp");
    form_->findChild<QLineEdit*>("EdtServidor")->setFocus();
    apptest::typeKeys("10.0.0.7");

    apptest::clickRadio(local);
    QCOMPARE(form_->installationType(), engine::InstallationType::Local);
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
    QCOMPARE(form_->installationType(), engine::InstallationType::Estadual);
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

  // Every entry of the open list is drawn whole, as the same text drawn on its own in the list's font.
  // The list opens under the combo box, which keeps its designed size.
  void stateListShowsEveryEntryWhole() {
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QRect popup = list->window()->frameGeometry();
    // Its top may share the combo box's bottom edge, below the field.
    const QPoint underField = combo->mapToGlobal(combo->lineEdit()->geometry().bottomLeft());
    QCOMPARE(popup.left(), combo->mapToGlobal(QPoint(0, 0)).x());
    QVERIFY2(popup.top() > underField.y(), qPrintable(QString("%1 %2").arg(popup.top()).arg(underField.y())));
    QCOMPARE(combo->size(), QSize(41, 21));

    // The last entry is empty.
    for (int row = 0; row + 1 < combo->count(); ++row) {
      const QModelIndex index = list->model()->index(row, 0);
      list->scrollTo(index);
      const QImage shown = apptest::shownPixels(*list->viewport());
      QVERIFY2(apptest::inkOf(shown, list->visualRect(index)) ==
                   apptest::inkOfText(combo->itemText(row), list->font()),
               qPrintable(combo->itemText(row)));
    }
    combo->hidePopup();
  }

  // The field is narrower than an entry. It shows the state, the start of the entry, rather than its
  // code: after a completion (the rest highlighted, the cursor after what was typed), once the operator
  // leaves it, and after a pick from the list.
  void stateFieldShowsTheEntryFromItsStart() {
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* combo = form_->findChild<QComboBox*>("ComboUF");
    QLineEdit* field = combo->lineEdit();
    const QPalette& colours = field->palette();
    const apptest::TextColours plain{colours.color(QPalette::Text), colours.color(QPalette::Base)};
    const apptest::TextColours highlighted{colours.color(QPalette::HighlightedText),
                                           colours.color(QPalette::Highlight)};
    // Read where the text is in those colours: highlighted text only on its highlight.
    const auto showsFirst = [&](const QString& beginning, const apptest::TextColours& drawn) {
      const QImage shown = apptest::shownPixels(*field);
      const QRect area = drawn.background == colours.color(QPalette::Base)
                             ? shown.rect()
                             : apptest::areaOfColour(shown, drawn.background);
      const QImage expected = apptest::inkOfText(beginning, field->font(), drawn);
      const int left = apptest::leftmostInk(shown, area, drawn);
      return left >= 0 && apptest::inkOf(shown, QRect(left, area.top(), expected.width(), area.height()),
                                         drawn) == expected;
    };

    apptest::typeInto(combo, "sp");
    QVERIFY(showsFirst("SP", plain));
    QCOMPARE(field->selectedText(), QStringLiteral(" - 11"));
    QCOMPARE(field->cursorPosition(), 2);

    // Scrolled to its end by the operator, then left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QVERIFY(!showsFirst("SP", plain));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("EdtServidor"));
    QVERIFY(showsFirst("SP", plain));

    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex sc = list->model()->index(23, 0);
    list->scrollTo(sc);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(sc).center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(form_->stateIndex(), 23);
    // Picked, the entry is highlighted whole.
    QCOMPARE(field->selectedText(), QStringLiteral("SC - 48"));
    QVERIFY(showsFirst("SC", highlighted));
  }

  void keysOnAFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    for (const char* button : {"Button2", "Button1"}) {
      QTest::addRow("%s Return", button) << button << int(Qt::Key_Return);
      QTest::addRow("%s Enter", button) << button << int(Qt::Key_Enter);
      QTest::addRow("%s Space", button) << button << int(Qt::Key_Space);
    }
  }

  // Enter on the keyboard or the keypad presses a focused button, as Space does: "Sair" closes the
  // window, "Raduzizo" runs (and, with nothing chosen, says so).
  void keysOnAFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    apptest::ModalCloser closer;
    auto* pressed = form_->findChild<QPushButton*>(button);
    pressed->setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(pressed, &QPushButton::clicked);
    QTest::keyClick(pressed, Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
    if (button == QLatin1String("Button2")) {
      QVERIFY(!form_->isVisible());
      QCOMPARE(closer.texts(), QStringList());
    } else {
      QVERIFY(form_->isVisible());
      QCOMPARE(closer.texts(), QStringList{"Favor selecionar o tipo de Instalacao!"});
    }
  }

  // Enter anywhere but on a button presses no button.
  void enterElsewhereDoesNothing() {
    apptest::ModalCloser closer;
    QSignalSpy sair(form_->findChild<QPushButton*>("Button2"), &QPushButton::clicked);
    QSignalSpy raduzizo(form_->findChild<QPushButton*>("Button1"), &QPushButton::clicked);
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    for (const char* name : {"RadioGroup1Estadual", "ComboUF", "EdtServidor"}) {
      form_->findChild<QWidget*>(name)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    }
    QCOMPARE(sair.count() + raduzizo.count(), 0);
    QCOMPARE(closer.texts(), QStringList());
    QVERIFY(form_->isVisible());
  }

  void groupTitlesOnTheirFrameLine_data() {
    QTest::addColumn<QString>("group");
    QTest::newRow("GroupBox1") << "GroupBox1";
    QTest::newRow("RadioGroup1") << "RadioGroup1";
    QTest::newRow("GBEstadual") << "GBEstadual";
  }

  // What a group box paints itself, its frame and its title, as pixels: the frame's top line runs
  // through the title, and nothing of either lies under a control placed in the group.
  void groupTitlesOnTheirFrameLine() {
    QFETCH(QString, group);
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    auto* box = form_->findChild<QGroupBox*>(group);
    const QColor background = box->palette().color(QPalette::Window);
    QImage painted(box->size(), QImage::Format_RGB32);
    painted.fill(background);
    box->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    const auto isBackground = [&](int x, int y) { return QColor(painted.pixel(x, y)) == background; };

    // The top line, seen near the right end, past the title.
    int line = 0;
    while (line < painted.height() && isBackground(painted.width() - 10, line)) {
      ++line;
    }
    const QImage title = apptest::inkOf(painted, QRect(0, 0, painted.width() - 20, line + 12));
    QVERIFY(!title.isNull());
    int titleTop = 0;
    while (apptest::inkOf(painted, QRect(0, titleTop, painted.width() - 20, 1)).isNull()) {
      ++titleTop;
    }
    QVERIFY2(
        titleTop < line && titleTop + title.height() > line,
        qPrintable(
            QString("title rows %1-%2, line %3").arg(titleTop).arg(titleTop + title.height()).arg(line)));

    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QRect place = child->geometry();
      for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
          QVERIFY2(isBackground(x, y),
                   qPrintable(QString("%1 at %2, %3").arg(child->objectName()).arg(x).arg(y)));
        }
      }
    }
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
