// Runs with the journal on, end to end on both servers: a re-run runs only the lines that did not take
// effect, and the journal off leaves every run as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/LineJournal.h"
#include "engine/UpdateEngine.h"
#include "engine/VersionCheck.h"
#include "platform/Sha256.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/LocalDatabases.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/StateDatabase.h"
#include "tests/support/TestPasswords.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::ScratchDirectories;
using enginetest::TestDatabase;
using Calls = std::vector<std::string>;

using namespace enginetest::texts;

// The progress of one pass: its start, what became of each line, its end.
Calls pass(int number, const std::string& script, const std::string& log, const Calls& lines) {
  // The script is given with its full path and the log by its bare name, so the first entry reads
  // like "pass 1 <folder>insert_KRU.sql -> log.txt". These strings are compared whole with what
  // the recorder noted, so a change to its wording has to be made here too.
  Calls calls{"pass " + std::to_string(number) + " " + script + " -> " + log};
  calls.insert(calls.end(), lines.begin(), lines.end());
  calls.push_back("pass finished");
  return calls;
}

// Keeps the order of the parts and drops nothing: a pass without lines still adds its start and
// its end, so an empty script shows up in the expected progress.
Calls joined(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

const std::string kOk = "statement ok";
const std::string kFailed = "statement failed";
const std::string kSkipped = "statement skipped";

// Each test with fresh scratch folders and no journal table anywhere; every run a new engine, as a new
// start of the program would be.
class JournalRun : public ::testing::Test {
 protected:
  // Leaves the engine alive in engine_ after returning, so that a test can still ask it for its
  // failure count or hand it to checkVersion. With pipeline false the lines go to the server one
  // at a time instead of being sent ahead.
  RunOutcome run(int installationType, bool journal, bool rehearsal = false, bool pipeline = true) {
    // The old engine goes before the recorder is cleared, so that nothing it may still report
    // while closing is counted for the new run.
    engine_.reset();
    frontEnd_.forget();
    frontEnd_.chooseInstallationType(installationType);
    EngineSettings settings{testsupport::localPassword(), testsupport::statePassword(),
                            dirs_.scriptDirectory()};
    settings.Journal = journal;
    settings.Pipeline = pipeline;
    // One recorder fills both of the engine's front end parameters and is its observer as well,
    // which puts messages, service calls and progress in a single sequence that can be compared in
    // order.
    engine_ = std::make_unique<UpdateEngine>(frontEnd_, frontEnd_, settings);
    engine_->setObserver(&frontEnd_);
    engine_->setRehearsal(rehearsal);
    return engine_->Run();
  }

  // A run whose engine goes once it has ended, so that the test's connections see all it did: its
  // outcome and failure count.
  std::pair<RunOutcome, int> runAndEnd(int installationType, bool journal) {
    // The count has to be read before the reset below, since afterwards engine_ is null.
    const RunOutcome outcome = run(installationType, journal);
    const int failures = engine_->FailureCount();
    engine_.reset();
    return {outcome, failures};
  }

  // The progress hooks and the messages of the last run, from the first pass on.
  Calls passesAndMessages() const {
    // Keeps the recorded order and leaves out the other service calls, so a test can compare the
    // complete list without depending on windows being shown or closed.
    Calls calls;
    for (const std::string& call : frontEnd_.servicesAndProgress()) {
      if (call.starts_with("pass ") || call.starts_with("statement ") || call.starts_with("message: ")) {
        calls.push_back(call);
      }
    }
    return calls;
  }

  // Members of a derived fixture are destroyed before those of this class, so without this reset
  // the engine would outlive the test databases declared there. An override has to reset the
  // engine as well, or call this one.
  void TearDown() override { engine_.reset(); }

  enginetest::SharedTablesLock lock_;  // first in, last out
  // Declared after the lock and therefore destroyed before it, so whatever its destructor does to
  // the journals happens while the lock is still held.
  enginetest::DroppedJournals journals_;
  ScratchDirectories dirs_;
  RecordingFrontEnd frontEnd_;
  // Declared after frontEnd_, whose address the engine was given, so that it is destroyed first
  // even if TearDown did not run.
  std::unique_ptr<UpdateEngine> engine_;
};

// Installation type 0 on Firebird: insert_KRU.sql and insert_option_KRU.sql run in the product
// database and insert_PEL.sql in the pel database, in that order. A test writes all three scripts,
// empty where it has no lines for them.
class LocalJournalRun : public JournalRun {
 protected:
  // The engine closes first, so that its connections do not hold the objects dropped next. Just
  // one test creates the mended table and another the view, so the drops go through tryExec.
  void TearDown() override {
    engine_.reset();
    local_.product.tryExec("drop table " + mended_);
    local_.pel.tryExec("drop table " + mended_);
    local_.product.tryExec("drop view RADUZIZOKRU_JOURNAL");
  }

  std::string item(int id) const { return local_.item(id); }
  // The journal holds the script's bare file name, not its path. The name goes into the query as
  // it stands, so it must contain no quote.
  int journalRows(TestDatabase& database, const std::string& script) {
    return database.count("select * from RADUZIZOKRU_JOURNAL where SCRIPT_FILE = '" + script + "'");
  }
  int rows(TestDatabase& database, const std::string& where) {
    return database.count("select * from " + local_.items + " where " + where);
  }
  // The folder and the name are joined as they are, so scriptDirectory() has to end with its
  // separator.
  std::string script(const std::string& name) const { return dirs_.scriptDirectory() + name; }

  enginetest::LocalDatabases local_;
  // A table the scripts' failing lines name before it exists.
  const std::string mended_ = enginetest::uniqueName("JOURNAL_MENDED");
};

TEST_F(LocalJournalRun, AFailureMendedIsTheOnlyLineTheNextRunRunsInBothDatabases) {
  const std::string mendedLine = "insert into " + mended_ + " (ID) values (1)";
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n" + mendedLine + "\r\n" + item(2) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", item(3) + "\r\n");
  dirs_.writeScript("insert_PEL.sql",
                    local_.pelItem(1) + "\r\n" + mendedLine + "\r\n" + local_.pelItem(2) + "\r\n");

  // The middle line of insert_KRU.sql and of insert_PEL.sql names a table that does not exist yet.
  // That makes two failures, and two of the three lines journaled for each of these scripts.
  ASSERT_EQ(run(0, true), RunOutcome::NotStamped);
  EXPECT_EQ(engine_->FailureCount(), 2);
  EXPECT_EQ(journalRows(local_.product, "insert_KRU.sql"), 2);
  EXPECT_EQ(journalRows(local_.pel, "insert_PEL.sql"), 2);

  // The scripts stay untouched between the runs. The failed lines run again because they have no
  // journal row, not because their text changed.
  local_.product.exec("create table " + mended_ + " (ID integer)");
  local_.pel.exec("create table " + mended_ + " (ID integer)");
  ASSERT_EQ(run(0, true), RunOutcome::Stamped);

  EXPECT_EQ(passesAndMessages(),
            joined({pass(1, script("insert_KRU.sql"), "log.txt", {kSkipped, kOk, kSkipped}),
                    pass(2, script("insert_option_KRU.sql"), "logO.txt", {kSkipped}),
                    pass(3, script("insert_PEL.sql"), "logPEL.txt", {kSkipped, kOk, kSkipped}),
                    {"message: " + kStamped}}));
  EXPECT_EQ(local_.stampedRows(), 2);
  // log.txt and logPEL.txt held a failure after the first run, so being empty now shows that a run
  // does not leave the old records in place.
  for (const char* log : {"log.txt", "logO.txt", "logPEL.txt"}) {
    EXPECT_EQ(dirs_.readLog(log), "") << log;
  }
  EXPECT_EQ(rows(local_.product, "ID in (1, 2, 3)"), 3);
  EXPECT_EQ(local_.product.count("select * from " + mended_), 1);
  EXPECT_EQ(local_.pel.count("select * from " + mended_), 1);
  EXPECT_EQ(local_.pel.count("select * from " + local_.pelItems), 2);
  // One row per line, in the database the line ran in, with its number.
  EXPECT_EQ(journalRows(local_.product, "insert_KRU.sql"), 3);
  EXPECT_EQ(journalRows(local_.product, "insert_option_KRU.sql"), 1);
  EXPECT_EQ(journalRows(local_.product, "insert_PEL.sql"), 0);
  EXPECT_EQ(journalRows(local_.pel, "insert_PEL.sql"), 3);
  // The mended line is the second of its script and the first with its text, hence number 2 and
  // occurrence 1.
  EXPECT_EQ(local_.pel.count("select * from RADUZIZOKRU_JOURNAL where LINE_NUMBER = 2 and OCCURRENCE = 1"),
            1);
}

TEST_F(LocalJournalRun, EqualLinesAreEachSkippedOnceInAndAChangedLineRunsAgain) {
  // Each run of this line adds one more x, so the note itself counts the runs: "item" becomes
  // "itemxx" after the two equal lines. A line that could be repeated without a trace would not
  // show a wrong skip or a second run.
  const std::string mark = "update " + local_.items + " set NOTE = NOTE || 'x' where ID = 1";
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n" + mark + "\r\n" + mark + "\r\n" + item(3) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", "");
  ASSERT_EQ(run(0, true), RunOutcome::Stamped);
  EXPECT_EQ(rows(local_.product, "ID = 1 and NOTE = 'itemxx'"), 1);

  // The first run stamped the database, so the version goes back to 3300 to give the second run an
  // update to do. The journal's rows stay.
  local_.product.exec("update TB_VERSAO set NU_VERSAO = 3300");
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n" + mark + "\r\n" + mark + "\r\n" + item(4) + "\r\n");
  ASSERT_EQ(run(0, true), RunOutcome::Stamped);

  // The two equal lines share a hash and are told apart by occurrence, 1 and 2, so each finds its
  // own row. The fourth line now has another text, whose hash no row holds, and runs although a
  // line in the same place ran before.
  EXPECT_EQ(passesAndMessages(),
            joined({pass(1, script("insert_KRU.sql"), "log.txt", {kSkipped, kSkipped, kSkipped, kOk}),
                    pass(2, script("insert_option_KRU.sql"), "logO.txt", {}),
                    pass(3, script("insert_PEL.sql"), "logPEL.txt", {}),
                    {"message: " + kStamped}}));
  EXPECT_EQ(rows(local_.product, "ID = 1 and NOTE = 'itemxx'"), 1) << "both equal lines were skipped";
  // Row 3 remains although its line is gone from the script: a line taken out is not undone.
  EXPECT_EQ(rows(local_.product, "ID in (3, 4)"), 2);
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
}

TEST_F(LocalJournalRun, OffEveryLineRunsAgainAndNoDatabaseHoldsAJournal) {
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n" + "insert into " + mended_ + " (ID) values (1)\r\n");
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", local_.pelItem(1) + "\r\n");
  ASSERT_EQ(run(0, false), RunOutcome::NotStamped);
  ASSERT_EQ(run(0, false), RunOutcome::NotStamped);

  // Item 1 and the pel item are duplicates now, and the line naming the missing table fails as it
  // did before: 2 + 1 = 3.
  EXPECT_EQ(engine_->FailureCount(), 3) << "the two lines that went in the first time fail as duplicates";
  const std::string log = dirs_.readLog("log.txt");
  // Item 1 went in without a failure in the first run, so a log that begins with it was started
  // afresh by the second.
  EXPECT_TRUE(log.starts_with(item(1) + " - SQL Error: ")) << log;
  EXPECT_NE(log.find("violation of PRIMARY or UNIQUE KEY"), log.npos) << log;
  for (TestDatabase* database : {&local_.product, &local_.pel}) {
    // Firebird stores an unquoted name in upper case, so the catalogue has to be asked for it in
    // that form.
    EXPECT_EQ(database->count("select * from rdb$relations where rdb$relation_name = 'RADUZIZOKRU_JOURNAL'"),
              0);
  }
}

TEST_F(LocalJournalRun, AJournalTableThatCannotBeWrittenRefusesTheRunBeforeAnyLine) {
  // Something else under the journal's name, which takes no rows.
  local_.product.exec("create view RADUZIZOKRU_JOURNAL (X) as select 1 from rdb$database");
  // Each script has a line that would succeed, so the empty tables checked below show that the
  // refusal came before the first pass in either database.
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", item(2) + "\r\n");
  dirs_.writeScript("insert_PEL.sql", local_.pelItem(1) + "\r\n");

  EXPECT_EQ(run(0, true), RunOutcome::Refused);

  const Calls messages = frontEnd_.messages();
  // Asserted rather than expected, because the next check reads messages[0].
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("The journal table raduzizokru_journal cannot be written: SQL Error: "))
      << messages[0];
  EXPECT_EQ(frontEnd_.serviceCalls().back(), "destroy wait window") << "the main window stays";
  EXPECT_FALSE(dirs_.logExists("log.txt"));
  EXPECT_EQ(rows(local_.product, "ID > 0"), 0);
  EXPECT_EQ(local_.pel.count("select * from " + local_.pelItems), 0);
  EXPECT_EQ(local_.stampedRows(), 0);
}

// Installation type 1 on PostgreSQL: insert_KRU_p.sql and then insert_option_KRU_p.sql, both in
// the one database pop11, with the journal in the schema dbkru.
class StateJournalRun : public JournalRun {
 protected:
  // libpq fills in connection settings it is not given from environment variables, so values left
  // in the test's environment could send the engine's connections elsewhere.
  StateJournalRun() { enginetest::clearPostgreSqlEnvironment(); }
  // These answers are set once, before run() calls forget() on the recorder, so forget() must
  // clear the recorded calls and leave the answers alone.
  void SetUp() override {
    frontEnd_.serverAddressAnswer = "127.0.0.1";
    frontEnd_.chooseState(25, "SP - 11");
  }
  void TearDown() override {
    engine_.reset();
    pop11_.database.tryExec("drop table if exists " + mended_);
  }
  int journalRows(const std::string& script) {
    return pop11_.database.count("select * from dbkru.raduzizokru_journal where script_file = '" + script +
                                 "'");
  }

  enginetest::StateDatabase pop11_{"pop11", 3300};
  const std::string mended_ = enginetest::uniqueName("dbkru.journal_mended");
};

TEST_F(StateJournalRun, AFailureMendedIsTheOnlyLineARehearsalAndTheNextRunRun) {
  const std::string mendedLine = "insert into " + mended_ + " (id) values (1)";
  dirs_.writeScript("insert_KRU_p.sql", pop11_.item(1) + "\n" + mendedLine + "\n" + pop11_.item(2) + "\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop11_.item(3) + "\n");
  ASSERT_EQ(run(1, true), RunOutcome::NotStamped);
  // One commit for each of the three lines that worked. The failed line is rolled back, and
  // without a stamp there is no fourth.
  EXPECT_EQ(frontEnd_.commits, 3);
  EXPECT_EQ(journalRows("insert_KRU_p.sql"), 2);
  EXPECT_EQ(journalRows("insert_option_KRU_p.sql"), 1);

  pop11_.database.exec("create table " + mended_ + " (id integer)");
  // Uses the engine that the last run left open. The check reads the journal too: of the three
  // lines in the first script one is left, and of the single line in the second none.
  const VersionCheck check = checkVersion(*engine_);
  ASSERT_EQ(check.verdict, Verdict::NeedsUpdate);
  ASSERT_EQ(check.scripts.size(), 2u);
  EXPECT_EQ(check.scripts[0].lines, 3);
  EXPECT_EQ(check.scripts[0].left, 1);
  EXPECT_EQ(check.scripts[1].left, 0);

  const std::string script = dirs_.scriptDirectory() + "insert_KRU_p.sql";
  const std::string options = dirs_.scriptDirectory() + "insert_option_KRU_p.sql";
  const Calls onlyTheMendedLine = joined({pass(1, script, "log.txt", {kSkipped, kOk, kSkipped}),
                                          pass(2, options, "logO.txt", {kSkipped}),
                                          {"message: " + kStamped}});
  // The rehearsal has to come before the real run, which would record the mended line and leave
  // nothing to rehearse. It reports the same progress and the same message as the real run, so the
  // difference shows only in the commits, the journal and the table.
  ASSERT_EQ(run(1, true, true), RunOutcome::Stamped);
  EXPECT_EQ(passesAndMessages(), onlyTheMendedLine);
  EXPECT_EQ(journalRows("insert_KRU_p.sql"), 2) << "a rehearsal records nothing";
  EXPECT_EQ(frontEnd_.commits, 0) << "a rehearsal keeps nothing";
  EXPECT_EQ(pop11_.database.count("select * from " + mended_), 0);

  ASSERT_EQ(run(1, true), RunOutcome::Stamped);
  EXPECT_EQ(passesAndMessages(), onlyTheMendedLine);
  EXPECT_EQ(frontEnd_.commits, 2) << "the mended line and the stamp; the skipped lines are no change";
  EXPECT_EQ(pop11_.stampedRows(), 2);
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
  EXPECT_EQ(pop11_.database.count("select * from " + mended_), 1);
  EXPECT_TRUE(pop11_.committed(1) && pop11_.committed(2) && pop11_.committed(3));
  EXPECT_EQ(journalRows("insert_KRU_p.sql"), 3);
}

TEST_F(StateJournalRun, AJournalTableThatCannotBeCreatedRefusesTheRunBeforeAnyLine) {
  // In PostgreSQL tables and views of one schema share their names, so this view makes creating
  // the journal table fail. On Firebird the same obstacle is met when writing, hence the other
  // message there.
  pop11_.database.exec("create view dbkru.raduzizokru_journal as select 1 as x");
  dirs_.writeScript("insert_KRU_p.sql", pop11_.item(1) + "\n");
  dirs_.writeScript("insert_option_KRU_p.sql", pop11_.item(2) + "\n");

  EXPECT_EQ(run(1, true), RunOutcome::Refused);

  // The whole list is compared, so a second message would fail the test as well.
  EXPECT_EQ(
      frontEnd_.messages(),
      (Calls{"The journal table dbkru.raduzizokru_journal cannot be created: SQL Error: ERROR:  relation "
             "\"raduzizokru_journal\" already exists"}));
  EXPECT_FALSE(dirs_.logExists("log.txt"));
  EXPECT_FALSE(pop11_.committed(1));
  EXPECT_EQ(pop11_.stampedRows(), 0);
}

// A line whose row's key another run wrote meanwhile (here the line before it, as a run beside this one
// would): the line is undone and counted as done, and the run goes on and stamps.
TEST_F(StateJournalRun, ALineRecordedMeanwhileIsUndoneAndCountedAsDone) {
  const std::string second = pop11_.item(2);
  const std::string recordsTheSecond =
      "insert into dbkru.raduzizokru_journal (script_file, line_sha256, occurrence, line_number) values "
      "('insert_KRU_p.sql', '" +
      platform::sha256Hex(second) + "', 1, 2)";
  dirs_.writeScript("insert_KRU_p.sql", recordsTheSecond + "\n" + second + "\n" + pop11_.item(3) + "\n");
  dirs_.writeScript("insert_option_KRU_p.sql", "");

  ASSERT_EQ(run(1, true), RunOutcome::Stamped);

  EXPECT_EQ(passesAndMessages(),
            joined({pass(1, dirs_.scriptDirectory() + "insert_KRU_p.sql", "log.txt", {kOk, kSkipped, kOk}),
                    pass(2, dirs_.scriptDirectory() + "insert_option_KRU_p.sql", "logO.txt", {}),
                    {"message: " + kStamped}}));
  // The item is missing because the line's work is undone together with its refused row. In a real
  // clash the other run would have put it there.
  EXPECT_FALSE(pop11_.committed(2));
  EXPECT_TRUE(pop11_.committed(3));
  EXPECT_EQ(journalRows("insert_KRU_p.sql"), 3);
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
}

TEST_F(LocalJournalRun, ALineRecordedMeanwhileIsUndoneAndCountedAsDone) {
  const std::string second = item(2);
  dirs_.writeScript(
      "insert_KRU.sql",
      "insert into RADUZIZOKRU_JOURNAL (SCRIPT_FILE, LINE_SHA256, OCCURRENCE, LINE_NUMBER) values "
      "('insert_KRU.sql', '" +
          platform::sha256Hex(second) + "', 1, 2)\r\n" + second + "\r\n" + item(3) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", "");

  ASSERT_EQ(run(0, true), RunOutcome::Stamped);

  EXPECT_EQ(passesAndMessages(), joined({pass(1, script("insert_KRU.sql"), "log.txt", {kOk, kSkipped, kOk}),
                                         pass(2, script("insert_option_KRU.sql"), "logO.txt", {}),
                                         pass(3, script("insert_PEL.sql"), "logPEL.txt", {}),
                                         {"message: " + kStamped}}));
  EXPECT_EQ(rows(local_.product, "ID = 2"), 0);
  EXPECT_EQ(rows(local_.product, "ID = 3"), 1);
  EXPECT_EQ(journalRows(local_.product, "insert_KRU.sql"), 3);
}

// A row that cannot be written in the middle of a pass: the run ends naming the table, the reason, the
// script and the line, whose record is in its log like any failed line's, and says what became of the
// line sent ahead after it, which went on in a transaction of its own.
TEST_F(StateJournalRun, ARowThatCannotBeWrittenMidPassNamesItsLineAndTheLinesSentAfterIt) {
  const std::string script = dirs_.scriptDirectory() + "insert_KRU_p.sql";
  const std::string sentAfter =
      "; the 1 line sent after it (line 3) ran and was committed with its row or recorded in log.txt as "
      "failed; no later line was run";
  const struct {
    std::string check;  // of the journal's rows, added by line 1
    bool pipeline;
    std::string end;  // of the message
    bool thirdCommitted;
  } cases[] = {
      {"line_number < 2", true, sentAfter, false},
      {"line_number <> 2", true, sentAfter, true},
      {"line_number < 2", false, "; no later line was run", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.check + (c.pipeline ? ", sent ahead" : ", one at a time");
    // The engine closes before its tables are cleared, as an open session could make the drop
    // wait.
    engine_.reset();
    pop11_.database.exec("delete from " + pop11_.items);
    enginetest::DroppedJournals::dropState();
    const std::string refuses =
        "alter table dbkru.raduzizokru_journal add constraint raduzizo_refused check (" + c.check + ")";
    dirs_.writeScript("insert_KRU_p.sql", refuses + "\n" + pop11_.item(2) + "\n" + pop11_.item(3) + "\n");
    dirs_.writeScript("insert_option_KRU_p.sql", "");

    std::string message;
    // The failure leaves run() as an exception, not as an outcome. If nothing is thrown, message
    // stays empty and the first check below fails.
    try {
      run(1, true, false, c.pipeline);
    } catch (const JournalError& e) {
      message = e.what();
    }
    engine_.reset();

    EXPECT_TRUE(
        message.starts_with("The journal table dbkru.raduzizokru_journal cannot be written: SQL Error: "
                            "ERROR:  new row for relation \"raduzizokru_journal\" violates check "
                            "constraint \"raduzizo_refused\"\nDETAIL:  Failing row contains "))
        << label << ": " << message;
    // The server's detail names the row's values, which are not compared: the checks take the text
    // before them and the text from the closing bracket on. The detail already ends in a full
    // stop, so the message must not add another, which the search for ".." makes sure of.
    EXPECT_TRUE(message.ends_with("). Line 2 of " + script + " was rolled back with its row" + c.end))
        << label << ": " << message;
    EXPECT_EQ(message.find(".."), std::string::npos) << label << ": " << message;
    const std::string log = dirs_.readLog("log.txt");
    EXPECT_TRUE(log.starts_with(pop11_.item(2) + " - SQL Error: ERROR:  new row for relation"))
        << label << log;
    EXPECT_EQ(log.find(pop11_.item(3)) != std::string::npos, c.pipeline && !c.thirdCommitted)
        << label << ": the third line's record is there when it ran and failed" << log;
    EXPECT_FALSE(pop11_.committed(2)) << label;
    EXPECT_EQ(pop11_.committed(3), c.thirdCommitted) << label;
    EXPECT_EQ(journalRows("insert_KRU_p.sql"), c.thirdCommitted ? 2 : 1) << label;
  }
}

// What a run of one script did, to set the journal on against off: its outcome and failure count, the
// failure log's bytes, and whether the table's rows, the sequence and the journal are as expected.
struct RunResult {
  RunOutcome outcome;
  int failures;
  std::string log;
  bool rows;
  bool sequence;
  int journalRows;
  // Compares every member, so a field added here is checked in all the cases without further work.
  bool operator==(const RunResult&) const = default;
};

// GoogleTest prints a failed comparison through this operator, found because it is in the
// namespace of the type. The log comes last as it can span several lines.
std::ostream& operator<<(std::ostream& out, const RunResult& r) {
  return out << "outcome " << static_cast<int>(r.outcome) << ", " << r.failures << " failures, rows "
             << (r.rows ? "as expected" : "not as expected") << ", sequence "
             << (r.sequence ? "as expected" : "not as expected") << ", " << r.journalRows
             << " journal rows, log:\n"
             << r.log;
}

// One case of lines that run alike with the journal off and on: the table's rows afterwards (id:v, ...,
// "-" for NULL), the sequence's last value (0 when untouched), and the journal rows the run with the
// journal on leaves.
struct AlikeCase {
  // stamps also says whether the lines all succeed: a case that stamps must have no failure, and
  // one that does not must have at least one. journalRows concerns the run with the journal on, as
  // the other leaves none.
  std::vector<std::string> lines;
  bool stamps;
  std::string rows;
  int sequence;
  int journalRows;
};

// Every case runs twice on a fresh table and sequence, the journal off and then on.
template <class Fixture>
void expectAlikeWithTheJournalOffAndOn(Fixture& test, const std::vector<AlikeCase>& cases) {
  for (const AlikeCase& c : cases) {
    std::string script;
    for (const std::string& line : c.lines) {
      script += line + "\n";
    }
    SCOPED_TRACE(script);
    const RunResult off = test.runAfresh(script, c, false);
    const RunResult on = test.runAfresh(script, c, true);
    // The failures and the log are taken from the run itself, so here they always match. What this
    // checks is the outcome, the rows, the sequence and the absence of journal rows. The next
    // comparison then holds the journaled run to the same failures and the same log bytes.
    EXPECT_EQ(off, (RunResult{c.stamps ? RunOutcome::Stamped : RunOutcome::NotStamped, off.failures, off.log,
                              true, true, 0}));
    EXPECT_EQ(on, (RunResult{off.outcome, off.failures, off.log, true, true, c.journalRows}));
    EXPECT_EQ(off.failures == 0, c.stamps);
  }
}

class StateLinesAlike : public StateJournalRun {
 public:
  // Public because the function template above calls it from outside the class. Everything a run
  // can change is put back first, so the second run of a case starts where the first did.
  RunResult runAfresh(const std::string& script, const AlikeCase& expected, bool journal) {
    engine_.reset();
    pop11_.database.exec("drop table if exists " + t_);
    pop11_.database.exec("drop sequence if exists " + s_);
    pop11_.database.exec("create table " + t_ + " (id integer primary key, v text)");
    pop11_.database.exec("create sequence " + s_);
    // A run that stamped would otherwise leave the next one without an update to do.
    pop11_.database.exec("delete from dbkru.tb_versao");
    pop11_.database.exec("insert into dbkru.tb_versao values (3300, 'v'), (3200, '3.2')");
    // Many cases share a line, such as the insert of 'a', as its first occurrence in the same
    // script name. With an earlier case's rows still there it would be skipped instead of run.
    enginetest::DroppedJournals::dropState();
    dirs_.writeScript("insert_KRU_p.sql", script);
    dirs_.writeScript("insert_option_KRU_p.sql", "");
    const auto [outcome, failures] = runAndEnd(1, journal);
    // The server joins the rows into one text such as "1:-,2:b" and the query finds one row if it
    // equals the expected text. A new sequence already shows last_value 1 with is_called false, so
    // that state is mapped to 0. With the journal off its table does not exist, so it is not
    // queried.
    return {
        outcome,
        failures,
        dirs_.readLog("log.txt"),
        pop11_.database.count("select 1 from (select coalesce(string_agg(id || ':' || coalesce(v, '-'), ',' "
                              "order by id), '') r from " +
                              t_ + ") x where r = " + literal(expected.rows)) == 1,
        pop11_.database.count("select 1 from " + s_ +
                              " where case when is_called then last_value else 0 end = " +
                              std::to_string(expected.sequence)) == 1,
        journal ? journalRows("insert_KRU_p.sql") : 0};
  }

 protected:
  void TearDown() override {
    StateJournalRun::TearDown();
    pop11_.database.tryExec("drop table if exists " + t_);
    pop11_.database.tryExec("drop sequence if exists " + s_);
  }
  // Adds the quotes but doubles none inside, so an expected text must not contain one.
  static std::string literal(const std::string& text) { return "'" + text + "'"; }
  const std::string t_ = enginetest::uniqueName("dbkru.alike");
  const std::string s_ = enginetest::uniqueName("dbkru.alike_seq");
};

TEST_F(StateLinesAlike, EachLineRunsOnceWithTheSameOutcomeAndRecordWithTheJournalOffAndOn) {
  // Left open for the caller to add the value and the bracket. PostgreSQL does not take nextval
  // back on a rollback, so a line that was tried twice leaves the sequence too high even when the
  // table looks right.
  const std::string next = "insert into " + t_ + " values (nextval('" + s_ + "'), ";
  const std::string insert = "insert into " + t_ + " values ";
  const std::vector<AlikeCase> cases = {
      // Prepared statements taken away between two lines with a parameter.
      {{next + ":p)", "DEALLOCATE ALL", next + ":p)", "select 1; DEALLOCATE ALL", next + "'x')"},
       true,
       "1:-,2:-,3:x",
       3,
       5},
      // A quote left open whose escape makes a byte that is no text, under either reading of backslashes.
      {{insert + "(1, E'caf\\xe9)", next + "'a')"}, false, "1:a", 1, 1},
      {{"SET standard_conforming_strings = off", "select '\\xff", "SET standard_conforming_strings = on",
        next + "'a')"},
       false,
       "1:a",
       1,
       3},
      // Lines that make their transaction read-only, or set its modes, and a line after them.
      {{"START TRANSACTION READ ONLY", next + "'a')"}, true, "1:a", 1, 2},
      {{"SET TRANSACTION READ ONLY", next + "'a')"}, true, "1:a", 1, 2},
      {{next + "'a')", "BEGIN ISOLATION LEVEL SERIALIZABLE",
        "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", next + "'b')"},
       true,
       "1:a,2:b",
       2,
       4},
      {{next + "'a')",
        "update " + t_ + " set v = set_config('transaction_read_only', 'on', true) where id = 1",
        next + "'b')"},
       true,
       "1:on,2:b",
       2,
       3},
      // A mode a query sets too late for its transaction.
      {{"select set_config('transaction_isolation', 'serializable', true)", next + "'a')"},
       false,
       "1:a",
       1,
       1},
      // A session made read-only: the line that makes it writable again runs, and is not recorded.
      {{"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", next + "'a')",
        "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", next + "'b')"},
       false,
       "1:b",
       1,
       2},
      // Lines that end the transaction themselves.
      {{next + "'a')", "COMMIT", "ROLLBACK", next + "'b')"}, true, "1:a,2:b", 2, 4},
      // Failures of the line itself, with a sequence it advanced.
      {{insert + "(1, 'a')", insert + "(nextval('" + s_ + "'), 'dup')",
        insert + "(2, 'b'); " + insert + "(1, 'c')"},
       false,
       "1:a",
       1,
       1},
  };
  expectAlikeWithTheJournalOffAndOn(*this, cases);
}

class LocalLinesAlike : public LocalJournalRun {
 public:
  RunResult runAfresh(const std::string& script, const AlikeCase& expected, bool journal) {
    engine_.reset();
    local_.product.exec("delete from " + local_.items);
    // Back where a new sequence starts: RESTART WITH sets the next value on Firebird 4, the current one
    // before it.
    EXPECT_EQ(local_.product.rows("select cast(gen_id(" + g_ + ", -gen_id(" + g_ +
                                  ", 0)) as varchar(20)) from rdb$database"),
              std::vector<std::string>{"0"});
    local_.product.exec("delete from TB_VERSAO");
    local_.product.exec("insert into TB_VERSAO values (3300, '3.3')");
    local_.product.exec("insert into TB_VERSAO values (3310, '3.31')");
    // The journal table stays while this test's connections know it; its rows go.
    local_.product.tryExec("delete from RADUZIZOKRU_JOURNAL");
    dirs_.writeScript("insert_KRU.sql", script);
    dirs_.writeScript("insert_option_KRU.sql", "");
    dirs_.writeScript("insert_PEL.sql", "");
    const auto [outcome, failures] = runAndEnd(0, journal);
    // Firebird's counterpart of the PostgreSQL check: list() joins the rows, and gen_id with a
    // step of 0 reads the sequence without moving it.
    return {
        outcome,
        failures,
        dirs_.readLog("log.txt"),
        local_.product.count("select 1 from rdb$database where coalesce((select list(r, ',') from (select ID "
                             "|| ':' || coalesce(NOTE, '-') r from " +
                             local_.items + " order by ID)), '') = '" + expected.rows + "'") == 1,
        local_.product.count("select 1 from rdb$database where gen_id(" + g_ +
                             ", 0) = " + std::to_string(expected.sequence)) == 1,
        journal ? journalRows(local_.product, "insert_KRU.sql") : 0};
  }

 protected:
  void SetUp() override { local_.product.exec("create sequence " + g_); }
  // The base class closes the engine first, so the sequence is no longer in use by it when it is
  // dropped.
  void TearDown() override {
    LocalJournalRun::TearDown();
    local_.product.tryExec("drop sequence " + g_);
  }
  const std::string g_ = enginetest::uniqueName("ALIKE_SEQ");
};

TEST_F(LocalLinesAlike, EachLineRunsOnceWithTheSameOutcomeAndRecordWithTheJournalOffAndOn) {
  const std::string next = "insert into " + local_.items + " (ID, NOTE) values (next value for " + g_ + ", ";
  const std::string insert = "insert into " + local_.items + " (ID, NOTE) values ";
  // In the second case 'a' draws 1, 'dup' collides with it without touching the sequence, and 'b'
  // draws 2, which leaves two journal rows. A line that is just "commit" gets a row like any
  // other, hence three in the fourth case. In the last, a step of 0 gives 1 again, so the insert
  // fails and the sequence stays at 1.
  expectAlikeWithTheJournalOffAndOn(
      *this, {
                 {{next + ":p)", next + "'a')"}, true, "1:-,2:a", 2, 2},
                 {{next + "'a')", insert + "(1, 'dup')", next + "'b')"}, false, "1:a,2:b", 2, 2},
                 {{"insert into " + local_.items + " (ID, NOCOLUMN) values (1, 'a')", next + "'a')"},
                  false,
                  "1:a",
                  1,
                  1},
                 {{next + "'a')", "commit", next + "'b')"}, true, "1:a,2:b", 2, 3},
                 {{insert + "(gen_id(" + g_ + ", 1), 'a')", insert + "(gen_id(" + g_ + ", 0), 'again')"},
                  false,
                  "1:a",
                  1,
                  1},
             });
}

}  // namespace
}  // namespace engine
