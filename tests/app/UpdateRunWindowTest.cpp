// "Raduzizo" clicked in the real window: what the operator sees, and how the application ends. The local
// runs go to the real Firebird server through the fixed attach names.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/FormFont.h"
#include "app/TFrmRaduzizoKRU.h"
#include "tests/app/ModalCloser.h"
#include "tests/app/OperatorInput.h"
#include "tests/engine/LocalDatabases.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/support/TestPasswords.h"

namespace {

// The application title of this executable, UpdateRunWindowTest.
const QString kTitle = QStringLiteral("Updaterunwindowtest");
const QString kStamped = QStringLiteral("Raduzizocao efetuada com sucesso!!!");

}  // namespace

class UpdateRunWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    app::substituteFormFont();
    enginetest::clearPostgreSqlEnvironment();
  }

  void cleanup() {
    form_.reset();  // its connections commit and detach first: Firebird drops no table still in use
    databases_.reset();
  }

  // At start nothing is chosen: the wait window comes up, then the question, and the window stays.
  void nothingChosen() {
    openWindow(engine::EngineSettings{});
    apptest::ModalCloser closer;
    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    QCOMPARE(closer.texts(), QStringList{"Favor selecionar o tipo de Instalacao!"});
    const apptest::SeenModal& seen = closer.seen().front();
    QCOMPARE(seen.objectName, QStringLiteral("MessageDialog"));
    QCOMPARE(seen.title, kTitle);
    QVERIFY(seen.waitWindowShown);
    QVERIFY(!seen.busyCursor);
    expectWindowWaitingForInput();
  }

  void stateSettingsAtTheClick_data() {
    QTest::addColumn<QString>("stateKeys");  // '\b' is Backspace
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("Favor informar todos os dados da configuracao Estadual!");
    QTest::newRow("text that begins no entry") << "zz"
                                               << "127.0.0.1" << incomplete;
    QTest::newRow("selection cleared") << "s\b"
                                       << "127.0.0.1" << incomplete;
    QTest::newRow("no server") << "sp"
                               << "" << incomplete;
    // Completed to "SP - 11": the engine goes on to connect, which fails without the password.
    QTest::newRow("state completed") << "sp"
                                     << "127.0.0.1"
                                     << "Erro ao conectar com o banco de dados";
  }

  // The engine reads the state choice as the operator sees it, at the click.
  void stateSettingsAtTheClick() {
    QFETCH(QString, stateKeys);
    QFETCH(QString, server);
    QFETCH(QString, message);
    openWindow(engine::EngineSettings{});
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Estadual"));
    apptest::typeInto(form_->findChild<QWidget*>("ComboUF"), stateKeys);
    apptest::typeInto(form_->findChild<QWidget*>("EdtServidor"), server);

    apptest::ModalCloser closer;
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(closer.texts(), QStringList{message});
    expectWindowWaitingForInput();
  }

  // A complete local run: the success message under the busy cursor with the wait window up, then the
  // window closes and the application ends with 0.
  void localRunEndsTheApplication() {
    enginetest::LocalDatabases& databases = databases_.emplace();
    enginetest::ScratchDirectories dirs;
    dirs.writeScript("insert_KRU.sql", databases.item(1) + "\r\n" + databases.item(2) + "\r\n");
    dirs.writeScript("insert_option_KRU.sql", databases.item(1) + "\r\n");  // fails: logged only
    dirs.writeScript("insert_PEL.sql", databases.pelItem(1) + "\r\n");
    openWindow(engine::EngineSettings{testsupport::localPassword(), "", dirs.scriptDirectory()});
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Local"));

    apptest::ModalCloser closer;
    QCOMPARE(clickRaduzizoAndRunTheApplication(), 0);

    QCOMPARE(closer.texts(), QStringList{kStamped});
    QVERIFY(closer.seen().front().busyCursor);
    QVERIFY(closer.seen().front().waitWindowShown);
    QVERIFY(!form_->isVisible());
    QCOMPARE(apptest::shownWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    form_.reset();  // the connections commit and detach

    QCOMPARE(
        databases.product.count("select * from TB_VERSAO where NU_VERSAO = 3400 and NU_VERSAO_BANCO = '3.4'"),
        2);
    QCOMPARE(databases.product.count("select * from " + databases.items), 2);
    QCOMPARE(databases.pel.count("select * from " + databases.pelItems), 1);
    QCOMPARE(dirs.readLog("log.txt"), std::string());
    QVERIFY(dirs.readLog("logO.txt").rfind(databases.item(1) + " - SQL Error: ", 0) == 0);
    QCOMPARE(dirs.readLog("logPEL.txt"), std::string());
  }

  // A counted failure: its message during the pass, then the outcome, each under the busy cursor; the
  // version stays and the application still ends.
  void localRunWithAFailingStatement() {
    enginetest::LocalDatabases& databases = databases_.emplace();
    enginetest::ScratchDirectories dirs;
    const std::string bad = "insert into APPRUN_NOSUCH (ID) values (9)";
    dirs.writeScript("insert_KRU.sql", databases.item(1) + "\r\n" + bad + "\r\n");
    dirs.writeScript("insert_option_KRU.sql", "");
    dirs.writeScript("insert_PEL.sql", databases.pelItem(1) + "\r\n");
    openWindow(engine::EngineSettings{testsupport::localPassword(), "", dirs.scriptDirectory()});
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Local"));

    apptest::ModalCloser closer;
    QCOMPARE(clickRaduzizoAndRunTheApplication(), 0);

    const QStringList texts = closer.texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].startsWith("Ocorreu um erro ao incluir registro: SQL Error: "), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains("Table unknown") && texts[0].contains("APPRUN_NOSUCH"), qPrintable(texts[0]));
    QCOMPARE(texts[1], QStringLiteral("Nao foi possivel raduzizor a versao corretamente!!!"));
    for (const apptest::SeenModal& seen : closer.seen()) {
      QVERIFY(seen.busyCursor);
      QCOMPARE(seen.title, kTitle);
    }
    QVERIFY(!form_->isVisible());
    form_.reset();
    QCOMPARE(databases.product.count("select * from TB_VERSAO where NU_VERSAO = 3400"), 0);
  }

  // A missing script ends the run in the error box; the window stays and the next click runs again.
  void missingScriptEndsInTheErrorBox() {
    enginetest::LocalDatabases& databases = databases_.emplace();
    enginetest::ScratchDirectories dirs;
    openWindow(engine::EngineSettings{testsupport::localPassword(), "", dirs.scriptDirectory()});
    apptest::clickRadio(form_->findChild<QRadioButton*>("RadioGroup1Local"));

    {
      apptest::ModalCloser closer;
      QTest::mouseClick(button("Button1"), Qt::LeftButton);
      QCOMPARE(closer.texts(), QStringList{"File not found."});
      const apptest::SeenModal& seen = closer.seen().front();
      QCOMPARE(seen.objectName, QStringLiteral("ErrorBox"));
      QCOMPARE(seen.icon, QMessageBox::Critical);
      QCOMPARE(seen.title, kTitle);
      QVERIFY(!seen.busyCursor);
      QVERIFY(!seen.waitWindowShown);
    }
    expectWindowWaitingForInput();
    QVERIFY(!dirs.logExists("log.txt"));

    dirs.writeScript("insert_KRU.sql", databases.item(1) + "\r\n");
    dirs.writeScript("insert_option_KRU.sql", "");
    dirs.writeScript("insert_PEL.sql", "");
    apptest::ModalCloser closer;
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(closer.texts(), QStringList{kStamped});
    QVERIFY(!form_->isVisible());
  }

 private:
  void openWindow(engine::EngineSettings settings) {
    form_ = std::make_unique<app::TFrmRaduzizoKRU>(std::move(settings));
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  QPushButton* button(const char* name) const { return form_->findChild<QPushButton*>(name); }

  // The click from inside the application's event loop, as in the running tool; returns its exit code.
  int clickRaduzizoAndRunTheApplication() {
    QTimer::singleShot(0, form_.get(), [this] { QTest::mouseClick(button("Button1"), Qt::LeftButton); });
    return QApplication::exec();
  }

  void expectWindowWaitingForInput() {
    QVERIFY(form_->isVisible());
    QVERIFY(form_->isEnabled());
    QCOMPARE(apptest::shownWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  std::unique_ptr<app::TFrmRaduzizoKRU> form_;
  std::optional<enginetest::LocalDatabases> databases_;
};

QTEST_MAIN(UpdateRunWindowTest)
#include "UpdateRunWindowTest.moc"
