// raduzizokru-cli with the journal on, against the real servers as an operator installs it: a run that a
// failure or a kill left half done is finished by the next, which runs each missing line once. The same
// cases run on Linux and, cross-built, under Wine (where the kill is TerminateProcess).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MachineLock.h"
#include "tests/cli/CliInstallationTest.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/KilledProgramSessions.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using clitest::withLineEnds;
using enginetest::TestDatabase;

constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";
constexpr const char* kNotStamped = "Nao foi possivel raduzizor a versao corretamente!!!\n";
// The state-level run that most cases share. It works on the database pop11, which is why the
// cases reset and count there after running it.
const std::vector<std::string> kStateArguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1"};

using clitest::pel;
using clitest::pop11;
using clitest::product;

// `count` lines, each inserting its own id into `table`.
std::string insertLines(const std::string& table, int count, const std::string& lineEnd) {
  // The ids run from 1 to `count`, so no two lines are equal and each leaves a row of its own: for
  // 3 lines, ids 1, 2 and 3. The cases rely on this when they compare the number of rows with the
  // number of distinct ids. Local scripts are written with "\r\n", state-level ones with "\n".
  std::string lines;
  for (int id = 1; id <= count; ++id) {
    lines += "insert into " + table + " (ID) values (" + std::to_string(id) + ")" + lineEnd;
  }
  return lines;
}

// Fixture for the journal cases. A case calls resetLocal(), resetPop11() or resetState() before
// its first run, and again for each round of a loop, so that it starts at version 3300 with empty
// item tables and no journal. These calls also fill localVersion_ and stateVersions_, from which
// TearDown() learns which databases to clean.
class CliJournal : public clitest::InstallationTest {
 protected:
  CliJournal() : InstallationTest("cli_journal_") {}

  void SetUp() override {
    InstallationTest::SetUp();
    // This must follow the base SetUp(), which assigns environment_ as a whole and would discard
    // the variable. Cases that need another value change or erase it themselves.
    environment_["KRU_JOURNAL"] = "on";
  }
  void TearDown() override {
    InstallationTest::TearDown();
    enginetest::DroppedJournals::dropAll();
    // localVersion_ is set by resetLocalVersion() alone, so a case that stayed on the PostgreSQL
    // side does not touch the Firebird databases here. The version tables are not put back at this
    // point: that happens when the fixture's members are destroyed, after TearDown().
    if (localVersion_) {
      product().tryExec("drop table CLI_JOURNAL_T");
      pel().tryExec("drop table CLI_JOURNAL_PEL");
      product().tryExec("drop table CLI_JOURNAL_MENDED");
    }
    // The map's keys are the state databases this case reset, so pop84 is cleaned only after a
    // case that used it.
    for (const auto& [name, kept] : stateVersions_) {
      TestDatabase state(TestDatabase::Server::PostgreSql, name);
      state.tryExec("drop table if exists dbkru.cli_journal_t");
      state.tryExec("drop table if exists dbkru.cli_journal_mended");
    }
  }

  // The item tables have no key: a line run twice shows as two rows.
  void resetLocal() {
    // The journal has to go together with the rows. Otherwise a later round with the same script
    // text would find its lines already journaled, skip them and leave the new item table empty.
    enginetest::DroppedJournals::dropAll();
    resetLocalVersion();
    product().exec("recreate table CLI_JOURNAL_T (ID integer)");
    pel().exec("recreate table CLI_JOURNAL_PEL (ID integer)");
  }
  void resetPop11() { resetState("pop11"); }
  void resetState(const std::string& name) {
    enginetest::DroppedJournals::dropAll();
    resetStateVersion(name);
    TestDatabase state(TestDatabase::Server::PostgreSql, name);
    state.exec("drop table if exists dbkru.cli_journal_t");
    state.exec("create table dbkru.cli_journal_t (id integer)");
    // Dropped and not created again: a script line that inserts into this table fails until the
    // case creates it, which is how the cases make a run end half done.
    state.exec("drop table if exists dbkru.cli_journal_mended");
  }
};

// The setting given either way; the re-run runs the mended line alone and says what it skipped.
TEST_F(CliJournal, TheVariableAndTheIniAlikeMakeTheRerunRunOnlyTheMendedLine) {
  // Three ways to the same result: the variable alone, the ini with the variable set but empty,
  // and the ini with the variable absent. The second way shows that an empty variable does not
  // override the ini.
  const struct {
    std::optional<std::string> variable;
    std::string ini;
  } ways[] = {
      {"on", ""}, {"", "[Settings]\r\nJournal=on\r\n"}, {std::nullopt, "[Settings]\r\nJournal=on\r\n"}};
  for (const auto& way : ways) {
    resetPop11();
    if (way.variable) {
      environment_["KRU_JOURNAL"] = *way.variable;
    } else {
      // environment_ outlives the round, so the value left by the round before has to be removed,
      // not just left unassigned.
      environment_.erase("KRU_JOURNAL");
    }
    clitest::writeFile(bin() / "RaduzizoKRU.ini", way.ini);
    script("insert_KRU_p.sql",
           "insert into dbkru.cli_journal_t (id) values (1)\n"
           "insert into dbkru.cli_journal_mended (id) values (1)\n"
           "insert into dbkru.cli_journal_t (id) values (2)\n");
    script("insert_option_KRU_p.sql", "insert into dbkru.cli_journal_t (id) values (3)\n");
    const std::string label = way.variable.value_or("(unset)") + " / " + way.ini;

    const clitest::ProcessResult first = run(kStateArguments);
    ASSERT_EQ(first.status, 1) << label << first.out << first.err;
    // The failure is mended in the database and the script stays as it is, so the lines keep the
    // identity under which the journal knows them.
    pop11().exec("create table dbkru.cli_journal_mended (id integer)");
    // The check runs between the two real runs and must change nothing: the second run still has
    // to find 3 lines in the journal and the mended one left to run.
    const clitest::ProcessResult check =
        run({"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--check"});
    std::vector<std::string> progress = kStateArguments;
    progress.insert(progress.end(), {"--progress", "--verbose", "--report", "report.json"});
    const clitest::ProcessResult second = run(progress);

    EXPECT_EQ(check.status, 10) << label;
    EXPECT_NE(check.out.find(withLineEnds("would run insert_KRU_p.sql: 1 of 3 lines left\n")),
              std::string::npos)
        << label << check.out;
    EXPECT_NE(check.out.find(withLineEnds("would run insert_option_KRU_p.sql: 0 of 1 lines left\n")),
              std::string::npos)
        << label << check.out;
    EXPECT_EQ(second.status, 0) << label << second.out << second.err;
    // Even with --progress and --verbose, standard output holds nothing but the final message; the
    // details are looked for on standard error.
    EXPECT_EQ(second.out, withLineEnds(kStamped)) << label;
    EXPECT_NE(second.err.find(
                  withLineEnds("raduzizokru-cli: journal dbkru.raduzizokru_journal: 3 lines already in\n")),
              std::string::npos)
        << label << second.err;
    EXPECT_NE(
        second.err.find(withLineEnds(
            "pass 1 product inserts: 1 statements run, 2 skipped as already in, 0 failed, log log.txt\n")),
        std::string::npos)
        << label << second.err;
    EXPECT_NE(
        second.err.find(withLineEnds("raduzizokru-cli: pass 2 product options skipped 1 lines already in the "
                                     "journal\n")),
        std::string::npos)
        << label << second.err;
    // The first run's failure must not linger: after a re-run without failures the log is there
    // and empty.
    EXPECT_EQ(log("log.txt"), "") << label;
    const nlohmann::json report = nlohmann::json::parse(clitest::readFile(work() / "report.json"));
    const nlohmann::json& passes = report["targets"][0]["passes"];
    ASSERT_EQ(passes.size(), 2u) << label << report.dump();
    // Pass 1 has 3 lines: 1 run and 2 skipped. Pass 2 has a single line, which is skipped, so its
    // statement count is 0 although the pass is still reported.
    EXPECT_EQ(passes[0]["statements"], 1) << label;
    EXPECT_EQ(passes[0]["skipped"], 2) << label;
    EXPECT_EQ(passes[1]["statements"], 0) << label;
    EXPECT_EQ(passes[1]["skipped"], 1) << label;
    TestDatabase state = pop11();
    // Ids 1, 2 and 3 once each. Since the table has no key, a replayed line would raise this to 4
    // or more instead of failing.
    EXPECT_EQ(state.count("select * from dbkru.cli_journal_t"), 3) << label;
    EXPECT_EQ(state.count("select * from dbkru.cli_journal_mended"), 1) << label;
    EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1) << label;
    // The 3 lines journaled by the first run plus the mended one; skipping a line adds no second
    // entry.
    EXPECT_EQ(state.count("select * from dbkru.raduzizokru_journal"), 4) << label;
  }
}

// Both switches of the settings: the journal and sending lines ahead.
TEST_F(CliJournal, AValueOtherThanOnOrOffRefusesBeforeConnecting) {
  const struct {
    const char* variable;
    const char* key;
  } switches[] = {{"KRU_JOURNAL", "Journal"}, {"KRU_PIPELINE", "Pipeline"}};
  for (const auto& which : switches) {
    // "On" is among the refused values because the setting is compared with regard to case.
    for (const char* value : {"yes", "On", "1"}) {
      const std::string label = std::string(which.variable) + "=" + value;
      // Erased before the assignment below, not after it: in the first round both name the same
      // variable. In the second round this removes the "on" from SetUp(), so that the pipeline
      // setting is tested by itself.
      environment_.erase("KRU_JOURNAL");
      environment_[which.variable] = value;
      // A connect would show its own refusal: this password is wrong.
      environment_["KRU_STATE_PASSWORD"] = "not the password";

      const clitest::ProcessResult r = run(kStateArguments);

      EXPECT_EQ(r.status, 2) << label;
      EXPECT_EQ(r.out, withLineEnds(std::string("The setting ") + which.key + " (" + which.variable +
                                    ") is \"" + value + "\": it must be on or off\n"))
          << label;
      // The refusal comes before the run writes anything, so not even an empty log appears in the
      // working folder.
      EXPECT_TRUE(fs::is_empty(work())) << label;
    }
    environment_.erase(which.variable);
  }
}

TEST_F(CliJournal, OffARerunReplaysEveryLineAsEver) {
  resetPop11();
  environment_.erase("KRU_JOURNAL");
  script("insert_KRU_p.sql",
         "insert into dbkru.cli_journal_t (id) values (1)\n"
         "insert into dbkru.cli_journal_mended (id) values (1)\n");
  script("insert_option_KRU_p.sql", "");
  ASSERT_EQ(run(kStateArguments).status, 1);
  pop11().exec("create table dbkru.cli_journal_mended (id integer)");

  const clitest::ProcessResult r = run(kStateArguments);

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Both rows have id 1: the first line went in during the failed run and again in the re-run.
  // With the journal on, the same steps would leave one row.
  EXPECT_EQ(pop11().count("select * from dbkru.cli_journal_t"), 2) << "the first line ran twice";
  // The catalog is asked because selecting from a missing table would be an error. resetPop11()
  // dropped earlier journals, so a table found here would come from these two runs.
  EXPECT_EQ(pop11().count("select * from pg_catalog.pg_tables where tablename = 'raduzizokru_journal'"), 0);
}

// Several targets: each database keeps its own journal, and a re-run skips in each what that one holds.
TEST_F(CliJournal, SeveralTargetsEachKeepTheirOwnJournal) {
  resetState("pop11");
  resetState("pop84");
  TestDatabase pop84(TestDatabase::Server::PostgreSql, "pop84");
  // Created after resetState(), which drops it. From here pop84 can run both lines while pop11
  // fails on the second, so the first run ends with status 1 and journals 2 lines in one database
  // and 1 in the other.
  pop84.exec("create table dbkru.cli_journal_mended (id integer)");
  script("insert_KRU_p.sql",
         "insert into dbkru.cli_journal_t (id) values (1)\n"
         "insert into dbkru.cli_journal_mended (id) values (1)\n");
  script("insert_option_KRU_p.sql", "");
  const std::vector<std::string> both{"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1"};

  const clitest::ProcessResult first = run(both);
  ASSERT_EQ(first.status, 1) << first.out << first.err;
  EXPECT_EQ(pop11().count("select * from dbkru.raduzizokru_journal"), 1);
  EXPECT_EQ(pop84.count("select * from dbkru.raduzizokru_journal"), 2);
  pop11().exec("create table dbkru.cli_journal_mended (id integer)");
  // The first run completed pop84 and raised its version. Setting it back to 3300 makes the second
  // run work through pop84 again, where it must skip both lines by the journal and stamp once
  // more.
  pop84.exec("update dbkru.tb_versao set nu_versao = 3300");
  const clitest::ProcessResult second = run(both);

  EXPECT_EQ(second.status, 0) << second.out << second.err;
  // With several targets, each database has its logs in a folder of its own name below the working
  // folder.
  EXPECT_EQ(clitest::readFile(work() / "pop11" / "log.txt"), "");
  EXPECT_EQ(pop11().count("select * from dbkru.cli_journal_t"), 1) << "its journaled line was skipped";
  EXPECT_EQ(pop11().count("select * from dbkru.cli_journal_mended"), 1);
  EXPECT_EQ(pop11().count("select * from dbkru.raduzizokru_journal"), 2);
  EXPECT_EQ(pop84.count("select * from dbkru.cli_journal_t"), 1) << "nothing ran again there";
  EXPECT_EQ(pop84.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1);
}

// A run killed at a point nobody chose: the journal and the lines' work agree at that instant, and the
// next run ends with every line's row exactly once, stamped, without a failure.
TEST_F(CliJournal, AKilledRunIsFinishedByTheNextWithEachLineOnce) {
  constexpr int kLines = 2000;
  const struct {
    std::vector<std::string> arguments;
    std::string killedScript;  // whose table the kill comes in the middle of
  } installations[] = {{kStateArguments, "insert_KRU_p.sql"}, {{"--local"}, "insert_PEL.sql"}};
  for (const auto& installation : installations) {
    const bool local = installation.arguments.front() == "--local";
    const std::string label = installation.killedScript;
    // Optional because the database to watch depends on the round; its connection is separate from
    // those of the program that gets killed.
    std::optional<TestDatabase> watched;
    std::string journal;
    std::string items;
    if (local) {
      resetLocal();
      script("insert_KRU.sql", insertLines("CLI_JOURNAL_T", kLines / 10, "\r\n"));
      script("insert_option_KRU.sql", "");
      script("insert_PEL.sql", insertLines("CLI_JOURNAL_PEL", kLines, "\r\n"));
      watched.emplace(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
      journal = "RADUZIZOKRU_JOURNAL";
      items = "CLI_JOURNAL_PEL";
    } else {
      resetPop11();
      script("insert_KRU_p.sql", insertLines("dbkru.cli_journal_t", kLines, "\n"));
      script("insert_option_KRU_p.sql", "");
      watched.emplace(TestDatabase::Server::PostgreSql, "pop11");
      journal = "dbkru.raduzizokru_journal";
      items = "dbkru.cli_journal_t";
    }
    // Firebird wants a FROM clause in a select, and rdb$database serves as its table of one row.
    // PostgreSQL takes the select without one.
    const std::string from = local ? " from rdb$database" : "";

    const clitest::ProcessResult killed = clitest::runConnectedProgramKilledWhen(
        clitest::utf8(program()), installation.arguments, clitest::utf8(work()), environment_, [&] {
          try {
            // The query gives one row once the journal holds at least 2000 / 5 = 400 entries and
            // none before, so the number of rows answers whether to kill now. The kill thus comes
            // well after the start, with most lines still to run.
            return watched->count("select 1" + from + " where (select count(*) from " + journal +
                                  ") >= " + std::to_string(kLines / 5)) > 0;
          } catch (const std::exception&) {
            return false;  // not created yet
          }
        });
    watched.reset();

    // If the program ended by itself, there is no half-done run to examine, so the case stops
    // here.
    ASSERT_EQ(killed.status, clitest::kKilledStatus) << label << killed.out << killed.err;
    TestDatabase database = local ? pel() : pop11();
    const int done = database.count("select * from " + items);
    EXPECT_GT(done, 0) << label;
    EXPECT_LT(done, kLines) << label << ": killed in the middle";
    // The two counts can agree after a kill at an arbitrary moment only if a line's row and its
    // journal entry are committed together. Were they committed apart, a kill in between would
    // make the next run repeat a line or skip one that never went in.
    EXPECT_EQ(database.count("select * from " + journal), done)
        << label << ": a row exactly for each line in";

    // Runs just what is missing: had the kill left 450 lines in, this run would execute the other
    // 1550.
    const clitest::ProcessResult next = run(installation.arguments);

    EXPECT_EQ(next.status, 0) << label << next.out << next.err;
    EXPECT_EQ(next.out, withLineEnds(kStamped)) << label;
    EXPECT_EQ(log(local ? "logPEL.txt" : "log.txt"), "") << label;
    EXPECT_EQ(database.count("select * from " + items), kLines) << label;
    // The total alone is not enough: id 7 twice and id 8 missing would still give 2000 rows, but
    // only 1999 distinct ids.
    EXPECT_EQ(database.count("select distinct id from " + items), kLines) << label;
    EXPECT_EQ(database.count("select * from " + journal), kLines) << label;
    if (local) {
      EXPECT_EQ(product().count("select * from CLI_JOURNAL_T"), kLines / 10) << label;
      // A local run stamps the product database, although the kill was timed on the PEL one.
      EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3400"), 1) << label;
    } else {
      EXPECT_EQ(database.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1) << label;
    }
  }
}

}  // namespace

namespace {

constexpr const char* kAlreadyCurrent = "KRU encontra-se raduzizodo!\n";
// Kept as text because it goes into the refusal message as it is; the query on pg_locks converts
// it to a number.
const std::string kRunLockKey = "5927093717973949007";

// The message of a run refused because another run kept `lock` past the wait.
std::string lockRefusal(const std::string& lock) {
  return "Another run of this database holds " + lock +
         " and did not let it go within 10 s: wait for that run to end, or end it, then run again.\n";
}

// Two runs of one database at once: the lock lets one run the lines; the other waits and finds the
// database current, or is refused; no line runs twice and neither records a failure.
TEST_F(CliJournal, TwoRunsAtOnceRunEachLineOnceAndOneStamps) {
  constexpr int kLines = 3000;
  for (const bool local : {false, true}) {
    const std::vector<std::string> arguments = local ? std::vector<std::string>{"--local"} : kStateArguments;
    std::string items;
    std::string journal;
    if (local) {
      resetLocal();
      script("insert_KRU.sql", insertLines("CLI_JOURNAL_T", kLines, "\r\n"));
      script("insert_option_KRU.sql", "");
      script("insert_PEL.sql", insertLines("CLI_JOURNAL_PEL", kLines / 10, "\r\n"));
      items = "CLI_JOURNAL_T";
      journal = "RADUZIZOKRU_JOURNAL";
    } else {
      resetPop11();
      script("insert_KRU_p.sql", insertLines("dbkru.cli_journal_t", kLines, "\n"));
      script("insert_option_KRU_p.sql", "");
      items = "dbkru.cli_journal_t";
      journal = "dbkru.raduzizokru_journal";
    }
    const std::string label = local ? "local" : "state";

    // launch::async makes the two runs overlap. With the default policy a call could be deferred
    // until get(), and the runs would then follow each other without ever competing for the lock.
    auto first = std::async(std::launch::async, [&] { return run(arguments); });
    auto second = std::async(std::launch::async, [&] { return run(arguments); });
    const clitest::ProcessResult results[] = {first.get(), second.get()};

    // Which run wins is left open, so each result may be one of three: stamped, already current,
    // or refused with status 2 after waiting too long. What is fixed is that exactly one of them
    // stamps.
    int stamped = 0;
    for (const clitest::ProcessResult& result : results) {
      if (result.status == 0 && result.out == withLineEnds(kStamped)) {
        ++stamped;
      } else if (result.status == 0) {
        EXPECT_EQ(result.out, withLineEnds(kAlreadyCurrent)) << label << result.err;
      } else {
        EXPECT_EQ(result.status, 2) << label << result.out << result.err;
        EXPECT_TRUE(result.out.starts_with("Another run of this database holds ")) << label << result.out;
      }
    }
    EXPECT_EQ(stamped, 1) << label;
    // Both runs share the working folder and thus this log, so a failure recorded by either would
    // show here.
    EXPECT_EQ(log("log.txt"), "") << label << ": no failure recorded";
    TestDatabase database = local ? product() : pop11();
    EXPECT_EQ(database.count("select * from " + items), kLines) << label;
    EXPECT_EQ(database.count("select distinct id from " + items), kLines) << label;
    EXPECT_EQ(database.count("select * from " + journal), kLines) << label;
  }
}

// A run killed while its last statement waits on the server: that statement still holds the run's
// connection, and so its lock, until it lands. A run started at once waits for it and, when it does not
// land in time, is refused before any line; the next, once it lands, finds that statement's line in and
// stamps. Nothing of the killed run's lock stays.
TEST_F(CliJournal, ARunKilledInItsLastStatementKeepsTheNextWaitingUntilThatStatementLands) {
  constexpr int kLines = 50;
  constexpr const char* kBlockKey = "424242";
  resetPop11();
  // The script has 51 lines: 50 inserts that go in at once, then one that blocks on the server for
  // as long as the test holds the key. The xact form gives the key back when its transaction ends,
  // so that line leaves no lock behind.
  script("insert_KRU_p.sql", insertLines("dbkru.cli_journal_t", kLines, "\n") +
                                 "select pg_advisory_xact_lock(" + kBlockKey + ")\n");
  script("insert_option_KRU_p.sql", "");
  TestDatabase blocker = pop11();  // holds what the last line waits for
  TestDatabase watcher = pop11();
  // The session form keeps the lock past the end of the transaction, until it is unlocked or the
  // connection closes. It therefore has to be released through this same connection. The
  // function's result is one row, hence the count of 1.
  ASSERT_EQ(blocker.count(std::string("select pg_advisory_lock(") + kBlockKey + ")"), 1);
  const auto sessions = [&](const std::string& where) {
    // A transaction keeps what it read of the activity until told not to.
    watcher.count("select pg_stat_clear_snapshot()");
    return watcher.count("select * from pg_stat_activity where datname = 'pop11' and " + where);
  };
  // The blocker's own statement calls pg_advisory_lock, without "xact", so this pattern does not
  // match it.
  const std::string lastLineWaiting =
      "wait_event_type = 'Lock' and query like 'select pg_advisory_xact_lock(" + std::string(kBlockKey) +
      ")%'";
  const std::string askingForTheRunLock = "query like 'select pg_try_advisory_lock%'";

  // The kill waits until the server shows the last line blocked, so the 50 inserts are already
  // done and exactly one statement is in flight.
  const clitest::ProcessResult killed =
      clitest::runConnectedProgramKilledWhen(clitest::utf8(program()), kStateArguments, clitest::utf8(work()),
                                             environment_, [&] { return sessions(lastLineWaiting) > 0; });
  ASSERT_EQ(killed.status, clitest::kKilledStatus) << killed.out << killed.err;

  const clitest::ProcessResult refused = run(kStateArguments);
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_EQ(refused.out, withLineEnds(lockRefusal("the advisory lock " + kRunLockKey +
                                                  " of the PostgreSQL database pop11")));
  // Checked after the refusal, to show that the lock was held during the whole wait by the
  // abandoned statement and not by some other run.
  EXPECT_EQ(sessions(lastLineWaiting), 1) << "the killed run's statement is still there";

  auto next = std::async(std::launch::async, [&] { return run(kStateArguments); });
  // The activity view also shows the latest statement of an idle session, so the run is seen
  // between two attempts at the lock as well. The key must not be released earlier, or the run
  // might start without having had to wait.
  while (sessions(askingForTheRunLock + " and pid <> pg_backend_pid()") == 0) {
    // A timeout means the run is still going. This paces the polling at 20 ms and also ends the
    // loop if the run finishes early, which would otherwise leave it waiting forever.
    ASSERT_EQ(next.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
        << "the next run ended without waiting";
  }
  ASSERT_EQ(blocker.count(std::string("select pg_advisory_unlock(") + kBlockKey + ")"), 1);
  const clitest::ProcessResult finished = next.get();

  EXPECT_EQ(finished.status, 0) << finished.out << finished.err;
  EXPECT_EQ(finished.out, withLineEnds(kStamped));
  EXPECT_EQ(log("log.txt"), "");
  TestDatabase database = pop11();
  EXPECT_EQ(database.count("select distinct id from dbkru.cli_journal_t"), kLines);
  EXPECT_EQ(database.count("select * from dbkru.cli_journal_t"), kLines);
  // The 50 inserts plus the blocking line: it was committed on the server after its program was
  // gone, and its entry was committed with it.
  EXPECT_EQ(database.count("select * from dbkru.raduzizokru_journal"), kLines + 1);
  EXPECT_EQ(sessions(lastLineWaiting), 0);
  // PostgreSQL shows a 64-bit advisory key in two halves, the high one in classid and the low one
  // in objid, so the key is masked to its low 32 bits. For example, 4294967301 is 2^32 + 5 and
  // would appear with objid 5.
  EXPECT_EQ(database.count("select * from pg_locks where locktype = 'advisory' and objid = " +
                           std::to_string(std::stoull(kRunLockKey) & 0xFFFFFFFF)),
            0)
      << "no run lock left";
}

// The machine lock of a local installation's database, which the system drops with its holder: held by
// another process, a run waits, then refuses before any line, and a check says it is held.
TEST_F(CliJournal, ALocalDatabasesMachineLockHeldElsewhereRefusesTheRunAndTheCheckSaysSo) {
  resetLocal();
  script("insert_KRU.sql", insertLines("CLI_JOURNAL_T", 2, "\r\n"));
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", insertLines("CLI_JOURNAL_PEL", 2, "\r\n"));
  const std::string lock = "the lock " + platform::MachineLock::location("PELLOCAL.DAT");
  {
    // The test process itself holds the lock, and the tool runs as another process. The inner
    // block bounds the holding: the lock is let go at its closing brace, before the run that has
    // to succeed.
    const std::optional<platform::MachineLock> held = platform::MachineLock::tryTake("PELLOCAL.DAT");
    ASSERT_TRUE(held);

    const clitest::ProcessResult refused = run({"--local"});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_EQ(refused.out, withLineEnds(lockRefusal(lock)));
    EXPECT_EQ(product().count("select * from CLI_JOURNAL_T"), 0);

    // Unlike a run, a check is not refused while the lock is held: it reports as usual and adds
    // the warning.
    const clitest::ProcessResult check = run({"--local", "--check"});
    EXPECT_EQ(check.status, 10) << check.out << check.err;
    EXPECT_NE(
        check.out.find(withLineEnds("run lock: Another run of this database holds " + lock +
                                    " now: what is shown here may no longer hold when that run ends.\n")),
        std::string::npos)
        << check.out;
  }
  // The refused run left nothing behind, so this one runs all lines of both databases, 2 in each.
  const clitest::ProcessResult stamped = run({"--local"});
  EXPECT_EQ(stamped.status, 0) << stamped.out << stamped.err;
  EXPECT_EQ(product().count("select * from CLI_JOURNAL_T"), 2);
  EXPECT_EQ(pel().count("select * from CLI_JOURNAL_PEL"), 2);
}

}  // namespace

namespace {

// Equal lines are known by their place among each other: the check lists them, and deleting an earlier
// copy moves the later one into its place, which the journal holds, so it is skipped though it never ran.
TEST_F(CliJournal, TheCheckListsRepeatedLinesWhoseEarlierCopyGivesItsPlaceToTheNext) {
  resetPop11();
  // The index makes a repeated insert fail, so of the five lines only the first copy of each text
  // can go in. It disappears with the table, which the next reset or TearDown() drops.
  pop11().exec("create unique index cli_journal_t_id on dbkru.cli_journal_t (id)");
  const std::string one = "insert into dbkru.cli_journal_t (id) values (1)";
  const std::string two = "insert into dbkru.cli_journal_t (id) values (2)";
  script("insert_KRU_p.sql", one + "\n" + two + "\n" + one + "\n" + two + "\n" + one + "\n");
  script("insert_option_KRU_p.sql", "");
  std::vector<std::string> check = kStateArguments;
  check.push_back("--check");

  const clitest::ProcessResult before = run(check);
  EXPECT_EQ(before.status, 10) << before.out << before.err;
  const std::string rule =
      "; the journal knows each copy by its place among equal lines: deleting or changing an earlier copy "
      "moves "
      "each later one up a place, and a place the journal holds is skipped\n";
  for (const std::string& copies :
       {"copies in insert_KRU_p.sql: line 3 is the 2nd copy of line 1, line 5 the 3rd" + rule,
        "copies in insert_KRU_p.sql: line 4 is the 2nd copy of line 2" + rule}) {
    EXPECT_NE(before.out.find(withLineEnds(copies)), std::string::npos) << copies << before.out;
  }

  // The copies fail on the key; only the first of each is in.
  ASSERT_EQ(run(kStateArguments).status, 1);
  // Each text now occurs once and so takes the first place among its equals, which the journal
  // holds for both. The swapped order does not matter, because the place is counted among equal
  // lines and not in the file. Hence 0 of 2 lines are left.
  script("insert_KRU_p.sql", two + "\n" + one + "\n");  // the first copy of `one` deleted
  const clitest::ProcessResult after = run(check);
  EXPECT_NE(after.out.find(withLineEnds("would run insert_KRU_p.sql: 0 of 2 lines left\n")),
            std::string::npos)
      << after.out;
  // Without repeated lines in the script the check has no copies to warn about.
  EXPECT_EQ(after.out.find("copies in"), std::string::npos) << after.out;
}

}  // namespace
