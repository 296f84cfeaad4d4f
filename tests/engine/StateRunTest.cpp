// State-level runs end to end: the product database on PostgreSQL, chosen by the state's code, with the
// state scripts and without the PEL pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/DbError.h"
#include "engine/RehearsalCheck.h"
#include "engine/UpdateEngine.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/RunErrors.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/StateDatabase.h"
#include "tests/support/TestPasswords.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::ScratchDirectories;
using enginetest::StateDatabase;
using Calls = std::vector<std::string>;

using namespace enginetest::texts;

// A statement naming a table that does not exist, and PostgreSQL's error for it, which holds line
// breaks of its own.
const std::string kBadLine = "insert into dbkru.engine_nosuch (id) values (9)";
const std::string kBadLineError =
    "SQL Error: ERROR:  relation \"dbkru.engine_nosuch\" does not exist\n"
    "LINE 1: insert into dbkru.engine_nosuch (id) values (9)\n"
    "                    ^";

class StateRun : public ::testing::Test {
 protected:
  StateRun() { enginetest::clearPostgreSqlEnvironment(); }

  void SetUp() override {
    frontEnd_.chooseInstallationType(1);
    frontEnd_.serverAddressAnswer = "127.0.0.1";
    // The local scripts lie beside the state ones; a run that took them would fail every statement.
    dirs_.writeScript("insert_KRU.sql", "not a statement\r\n");
    dirs_.writeScript("insert_option_KRU.sql", "not a statement\r\n");
    dirs_.writeScript("insert_PEL.sql", "not a statement\r\n");
  }

  std::unique_ptr<UpdateEngine> makeEngine() {
    auto engine = std::make_unique<UpdateEngine>(
        frontEnd_, frontEnd_, EngineSettings{"", testsupport::statePassword(), dirs_.scriptDirectory()});
    engine->setObserver(&frontEnd_);
    return engine;
  }

  enginetest::SharedTablesLock lock_;  // first in, last out
  ScratchDirectories dirs_;
  RecordingFrontEnd frontEnd_;
};

TEST_F(StateRun, RunsTheStateScriptsWithoutThePelPassAndStampsTheStateDatabase) {
  StateDatabase pop11("pop11", 3300);
  StateDatabase pop84("pop84", 3300);
  dirs_.writeScript("insert_KRU_p.sql", pop11.item(1) + "\r\n" + pop11.item(2) + "\r\n");
  // Two colons reach the server as one, which it refuses like any other failing statement.
  const std::string castLine = "select '4'::integer";
  dirs_.writeScript("insert_option_KRU_p.sql",
                    pop11.item(3) + "\r\n" + kBadLine + "\r\n" + castLine + "\r\n");
  dirs_.writeLog("logPEL.txt", "kept\r\n");
  frontEnd_.chooseState(25, "SP - 11");
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::Stamped);

  const std::string dir = dirs_.scriptDirectory();
  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "pass 1 " + dir + "insert_KRU_p.sql -> log.txt",
                   "statement ok", "statement ok", "pass finished",
                   "pass 2 " + dir + "insert_option_KRU_p.sql -> logO.txt", "statement ok",
                   "statement failed", "statement failed", "pass finished", "message: " + kStamped,
                   "default cursor", "destroy wait window", "close main window"}));
  EXPECT_EQ(engine->ZConnection1.Database, "pop11");
  EXPECT_EQ(engine->SchemaPrefix, "dbkru.");
  EXPECT_EQ(frontEnd_.commits, 4) << "the three lines that succeeded and the stamp";
  EXPECT_EQ(pop11.stampedRows(), 2);
  EXPECT_EQ(pop84.rowsAt(3300), 1);
  EXPECT_TRUE(pop11.committed(1) && pop11.committed(2) && pop11.committed(3));
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
  EXPECT_EQ(dirs_.readLog("logO.txt"),
            kBadLine + " - " + kBadLineError + "\r\n" +
                "select '4'::integer - SQL Error: ERROR:  syntax error at or near \":\"\n"
                "LINE 1: select '4':integer\n"
                "                  ^\r\n");
  EXPECT_EQ(dirs_.readLog("logPEL.txt"), "kept\r\n");
}

TEST_F(StateRun, AFailureInPassOneLeavesTheVersionAndKeepsTheStatementsAroundIt) {
  StateDatabase pop84("pop84", 3300);
  dirs_.writeScript("insert_KRU_p.sql", pop84.item(1) + "\r\n" + kBadLine + "\r\n" + pop84.item(2) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop84.item(3) + "\r\n");
  // "RN - 84" shares its code with "MS - 84": both name pop84.
  frontEnd_.chooseState(19, "RN - 84");
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::NotStamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kFailurePrefix + kBadLineError, kNotStamped}));
  EXPECT_EQ(engine->FailureCount(), 1);
  EXPECT_EQ(frontEnd_.commits, 3) << "the lines that succeeded; no stamp";
  EXPECT_EQ(pop84.stampedRows(), 0);
  EXPECT_EQ(pop84.rowsAt(3300), 1);
  EXPECT_TRUE(pop84.committed(1) && pop84.committed(2) && pop84.committed(3));
  EXPECT_EQ(dirs_.readLog("log.txt"), kBadLine + " - " + kBadLineError + "\r\n");
  EXPECT_EQ(dirs_.readLog("logO.txt"), "");
  EXPECT_FALSE(dirs_.logExists("logPEL.txt"));
  EXPECT_EQ(frontEnd_.serviceCalls().back(), "close main window");
}

// A rehearsal whose transaction a line ended after all (the front end checks the lines before it
// connects; nothing checked them here): the run stops right after that line's record and says what was
// kept.
TEST_F(StateRun, ARehearsalWhoseTransactionALineEndedStopsAtOnceAndSaysWhatWasKept) {
  StateDatabase pop84("pop84", 3300);
  dirs_.writeScript("insert_KRU_p.sql", pop84.item(1) + "\r\ncommit\r\n" + pop84.item(2) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop84.item(3) + "\r\n");
  frontEnd_.chooseState(19, "RN - 84");
  auto engine = makeEngine();
  engine->setRehearsal(true);

  try {
    engine->Run();
    ADD_FAILURE() << "the rehearsal went on";
  } catch (const db::ConnectionLost& e) {
    EXPECT_EQ(std::string(e.what()), rehearsalEndedText("log.txt"));
  }
  engine.reset();

  const std::string ended = "SQL Error: the statement ended the rehearsal's transaction";
  EXPECT_EQ(frontEnd_.messages(), (Calls{kFailurePrefix + ended}));
  EXPECT_EQ(dirs_.readLog("log.txt"), "commit - " + ended + "\r\n");
  EXPECT_FALSE(dirs_.logExists("logO.txt"));
  EXPECT_TRUE(pop84.committed(1)) << "what the text says was kept";
  EXPECT_EQ(frontEnd_.commits, 1) << "the line that committed the transaction, and nothing before it";
  EXPECT_FALSE(pop84.committed(2) || pop84.committed(3));
  EXPECT_EQ(pop84.rowsAt(3300), 1);
}

// A window that can show no box any more, as at a session's end: the message throws. At that moment the
// log already holds the record of the statement it tells of.
class MessagesRefused : public RecordingFrontEnd {
 public:
  explicit MessagesRefused(const ScratchDirectories& dirs) : dirs_(dirs) {}
  void showMessage(const std::string& text) override {
    RecordingFrontEnd::showMessage(text);
    logAtMessage = dirs_.readLog("log.txt");
    throw std::runtime_error("The window takes no more calls");
  }
  std::string logAtMessage;

 private:
  const ScratchDirectories& dirs_;
};

// Sent ahead, the line after the failing one had gone to the server before the failure's answer was
// read: it ran whatever the window did with the message.
TEST_F(StateRun, ACountedFailuresRecordIsWrittenBeforeItsMessageIsShown) {
  for (const bool pipeline : {false, true}) {
    StateDatabase pop84("pop84", 3300);
    dirs_.writeScript("insert_KRU_p.sql",
                      pop84.item(1) + "\r\n" + kBadLine + "\r\n" + pop84.item(2) + "\r\n");
    dirs_.writeScript("insert_option_KRU_p.sql", pop84.item(3) + "\r\n");
    MessagesRefused window(dirs_);
    window.chooseInstallationType(1);
    window.serverAddressAnswer = "127.0.0.1";
    window.chooseState(19, "RN - 84");
    EngineSettings settings{"", testsupport::statePassword(), dirs_.scriptDirectory()};
    settings.Pipeline = pipeline;
    UpdateEngine engine(window, window, std::move(settings));

    EXPECT_EQ(enginetest::runErrorOf<std::runtime_error>(engine), "The window takes no more calls");

    const std::string record = kBadLine + " - " + kBadLineError + "\r\n";
    EXPECT_EQ(window.messages(), (Calls{kFailurePrefix + kBadLineError}));
    EXPECT_EQ(window.logAtMessage, record);
    EXPECT_EQ(dirs_.readLog("log.txt"), record);
    EXPECT_TRUE(pop84.committed(1));
    EXPECT_EQ(pop84.committed(2), pipeline) << "the run ends at the message, after the lines it sent";
    EXPECT_EQ(pop84.stampedRows(), 0);
  }
}

// A failing line of several megabytes: its message and its record as for a short one, the line in the
// record whole and, in PostgreSQL's cursor display, cut to its first 60 columns.
TEST_F(StateRun, ALongFailingLineKeepsItsMessageAndRecord) {
  StateDatabase pop84("pop84", 3300);
  const std::string longLine = kBadLine + " -- " + std::string(3 << 20, 'x');
  const std::string error = "SQL Error: ERROR:  relation \"dbkru.engine_nosuch\" does not exist\nLINE 1: " +
                            longLine.substr(0, 60) + "...\n" + std::string(20, ' ') + "^";
  dirs_.writeScript("insert_KRU_p.sql", pop84.item(1) + "\r\n" + longLine + "\r\n" + pop84.item(2) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop84.item(3) + "\r\n");
  frontEnd_.chooseState(19, "RN - 84");
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::NotStamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kFailurePrefix + error, kNotStamped}));
  EXPECT_EQ(dirs_.readLog("log.txt"), longLine + " - " + error + "\r\n");
  EXPECT_TRUE(pop84.committed(1) && pop84.committed(2) && pop84.committed(3));
}

// The byte order mark Notepad writes: skipped at the start of a script, sent as it stands elsewhere.
TEST_F(StateRun, AByteOrderMarkStartingAScriptIsSkippedAndSentAsItStandsElsewhere) {
  StateDatabase pop11("pop11", 3300);
  const std::string mark = "\xEF\xBB\xBF";
  const std::string markedLater = mark + pop11.item(4);
  dirs_.writeScript("insert_KRU_p.sql", mark + pop11.item(1) + "\r\ninsert into " + pop11.items +
                                            " (id, note) values (5, 'x" + mark + "')\r\n" + pop11.item(2) +
                                            "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop11.item(3) + "\r\n" + markedLater + "\r\n");
  frontEnd_.chooseState(25, "SP - 11");
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::Stamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kStamped}));
  EXPECT_EQ(pop11.stampedRows(), 2);
  EXPECT_TRUE(pop11.committed(1) && pop11.committed(2) && pop11.committed(3) && pop11.committed(5));
  EXPECT_FALSE(pop11.committed(4));
  EXPECT_EQ(pop11.database.count("select * from " + pop11.items + " where id = 5 and note = 'x" + mark + "'"),
            1);
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
  // The server quotes the line back, cut to a width of its own: only its start is fixed.
  const std::string log = dirs_.readLog("logO.txt");
  EXPECT_TRUE(log.starts_with(markedLater + " - SQL Error: ERROR:  syntax error at or near \"" + mark +
                              "insert\"\nLINE 1: " + markedLater.substr(0, 20)))
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\r'), 1) << log;
}

TEST_F(StateRun, TheEmptyLastEntryAndABlankAddressReachDatabasePopOnTheDefaultHost) {
  StateDatabase pop("pop", 3400);
  frontEnd_.chooseState(27, "");
  frontEnd_.serverAddressAnswer = "   ";
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);

  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "message: " + kAlreadyCurrent, "default cursor",
                   "destroy wait window"}));
  EXPECT_EQ(engine->ZConnection1.Database, "pop");
  EXPECT_EQ(engine->ZConnection1.HostName, "");
  EXPECT_FALSE(dirs_.logExists("log.txt"));
}

// The same three ends of a run on PostgreSQL: a newer version, an empty version table, a failing stamp.
TEST_F(StateRun, ANewerVersionIsCurrentAndAStampOfNoRowOrAFailingStampIsAFailure) {
  StateDatabase pop11("pop11", 3500);
  dirs_.writeScript("insert_KRU_p.sql", pop11.item(1) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop11.item(2) + "\r\n");
  frontEnd_.chooseState(25, "SP - 11");
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);
  EXPECT_EQ(pop11.rowsAt(3500), 1);
  EXPECT_FALSE(dirs_.logExists("log.txt"));

  pop11.database.exec("delete from dbkru.tb_versao");
  EXPECT_EQ(engine->Run(), RunOutcome::NotStamped);
  EXPECT_TRUE(pop11.committed(1) && pop11.committed(2));

  pop11.database.exec("alter table dbkru.tb_versao alter column nu_versao_banco type varchar(2)");
  pop11.database.exec("insert into dbkru.tb_versao values (3300, '33')");
  dirs_.writeScript("insert_KRU_p.sql", pop11.item(3) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", "");
  EXPECT_EQ(engine->Run(), RunOutcome::NotStamped);

  EXPECT_EQ(frontEnd_.messages(),
            (Calls{kAlreadyCurrent, kStampFailedPrefix + "dbkru.TB_VERSAO has no row to stamp",
                   kStampFailedPrefix + "SQL Error: ERROR:  value too long for type character varying(2)"}));
  EXPECT_EQ(pop11.rowsAt(3300), 1);
  EXPECT_TRUE(pop11.committed(3));
}

}  // namespace
}  // namespace engine
