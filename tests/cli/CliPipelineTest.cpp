// raduzizokru-cli sending state-level lines ahead (Pipeline on) against the real server: the outcome of
// every line, its log record and the version are those of the lines sent one at a time, and a link cut or
// a kill with lines in flight is settled by the next run with the journal. The same cases run on Linux
// and, cross-built, under Wine (where the kill is TerminateProcess).
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/cli/KilledProgramSessions.h"
#include "tests/cli/StateRunComparison.h"
#include "tests/engine/TestDatabase.h"

namespace {

using clitest::pop11;
using clitest::withLineEnds;
using enginetest::TestDatabase;

const std::vector<std::string> kStateArguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1"};
constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";
// The advisory lock a line of the script waits for while the test holds it.
constexpr const char* kHeldLock = "4711";

class CliPipeline : public clitest::StateRunComparison {
 protected:
  CliPipeline() : StateRunComparison("cli_pipeline_", "cli_pipeline_t") {}

  Outcome runWith(const std::string& pipeline, const std::string& journal) {
    resetPop11();
    environment_["KRU_PIPELINE"] = pipeline;
    environment_["KRU_JOURNAL"] = journal;
    return outcomeOf(run(kStateArguments));
  }

  // The backend of the tool's connection once it waits for the advisory lock the test holds.
  static std::optional<std::string> waitingBackend(TestDatabase& watcher) {
    // The server's activity is read once per transaction: a fresh one for each look.
    watcher.exec("select pg_stat_clear_snapshot()");
    const std::vector<std::string> pids = watcher.rows(
        "select pid from pg_stat_activity where wait_event_type = 'Lock' and query like "
        "'%pg_advisory_lock(" +
        std::string(kHeldLock) + ")%' and pid <> pg_backend_pid()");
    return pids.empty() ? std::nullopt : std::optional<std::string>(pids.front());
  }
};

// Every kind of line that must not go ahead among ordinary ones, some failing: the same outcome line by
// line, sent ahead or one at a time, with the journal off and on.
TEST_F(CliPipeline, SendingAheadChangesNoOutcomeOfAnyLine) {
  const std::string mixed =
      insertLines(1, 40, true) +
      "SET search_path TO dbkru, public\n"
      "insert into cli_pipeline_t (id, v) values (100, 'a'); insert into cli_pipeline_t "
      "(id, v) values (101, 'b')\n"
      "COMMIT\n"
      "VACUUM cli_pipeline_t\n"
      "insert into cli_pipeline_t values (\n"
      "insert into cli_pipeline_t (id, v) values (102, :v)\n"
      "copy cli_pipeline_t from stdin\n"
      "DEALLOCATE ALL\n" +
      insertLines(41, 10, true) + "DISCARD ALL\n" + insertLines(51, 10, false);
  script("insert_KRU_p.sql", mixed);
  script("insert_option_KRU_p.sql", insertLines(61, 10, false) + insertLines(1, 2, false));
  for (const std::string journal : {"off", "on"}) {
    const Outcome ahead = runWith("on", journal);
    const Outcome alone = runWith("off", journal);
    const std::string label = "journal " + journal;
    EXPECT_EQ(ahead.status, 1) << label << ahead.out;
    expectSameOutcome(ahead, alone, label);
    // Each kind of line met its own fate: the two statements ran, VACUUM failed in the transaction.
    EXPECT_NE(ahead.log.find("VACUUM cli_pipeline_t - SQL Error: ERROR:  VACUUM cannot run inside a "
                             "transaction block"),
              std::string::npos)
        << ahead.log;
    // 32 of the first 40, the two statements, the :v line, 8 of 41 to 50, 51 to 60 and 61 to 70.
    EXPECT_EQ(ahead.rows.size(), 63u) << label;
  }
}

// The link cut while the line that waits for the lock is in flight with the lines after it: the run
// ends naming them in doubt, with every answered line's record in the log; the next run, started at
// once, runs each missing line once and stamps.
TEST_F(CliPipeline, ALinkCutWithLinesInFlightNamesThemAndTheNextRunFinishesEachLineOnce) {
  const std::string waiting = "select pg_advisory_lock(" + std::string(kHeldLock) + ")\n";
  for (const bool cut : {true, false}) {
    const std::string label = cut ? "link cut" : "killed";
    resetPop11();
    environment_["KRU_PIPELINE"] = "on";
    environment_["KRU_JOURNAL"] = "on";
    script("insert_KRU_p.sql", insertLines(1, 99, true) + waiting + insertLines(101, 100, false));
    script("insert_option_KRU_p.sql", "");
    std::optional<TestDatabase> holder;
    holder.emplace(TestDatabase::Server::PostgreSql, "pop11");
    holder->exec("select pg_advisory_lock(" + std::string(kHeldLock) + ")");
    TestDatabase watcher = pop11();

    const clitest::ProcessResult first = clitest::runConnectedProgramKilledWhen(
        clitest::utf8(program()), kStateArguments, clitest::utf8(work()), environment_, [&] {
          const std::optional<std::string> backend = waitingBackend(watcher);
          if (backend && cut) {
            watcher.exec("select pg_terminate_backend(" + *backend + ")");
          }
          return backend.has_value() && !cut;
        });
    // The lock goes with its holder's connection; what the killed run left on the server may run now.
    holder.reset();

    if (cut) {
      EXPECT_EQ(first.status, 3) << first.out << first.err;
      EXPECT_NE(
          first.err.find(" (line 100) may or may not have been committed, and so may the 100 lines sent "
                         "after it (lines 101 to 200): check them in the database; no later line was run"),
          std::string::npos)
          << first.err;
      const std::string firstLog = log("log.txt");
      EXPECT_EQ(firstLog.rfind("select pg_advisory_lock(4711) - SQL Error: "),
                firstLog.find("select pg_advisory_lock(4711) - SQL Error: "))
          << firstLog;
      EXPECT_TRUE(firstLog.ends_with("-- 100 more sent and not answered: lines 101 to 200\r\n")) << firstLog;
      // Every failure answered before the cut is in its log: 19 of the first 99 lines.
      int records = 0;
      for (std::size_t at = firstLog.find("duplicate key"); at != std::string::npos;
           at = firstLog.find("duplicate key", at + 1)) {
        ++records;
      }
      EXPECT_EQ(records, 19) << firstLog;
    } else {
      ASSERT_EQ(first.status, clitest::kKilledStatus) << label << first.out << first.err;
    }

    const clitest::ProcessResult next = run(kStateArguments);

    EXPECT_EQ(next.status, 1) << label << next.out << next.err;  // the failing lines fail once more
    TestDatabase state = pop11();
    EXPECT_EQ(state.count("select * from dbkru.cli_pipeline_t"), 99 - 19 + 100) << label;
    EXPECT_EQ(state.count("select * from dbkru.cli_pipeline_t where v = 'row 150'"), 1) << label;
    EXPECT_EQ(state.count("select * from dbkru.raduzizokru_journal"), 99 - 19 + 1 + 100) << label;
    EXPECT_EQ(state.count("select * from dbkru.raduzizokru_journal where line_number = 100"), 1) << label;
    const std::string nextLog = log("log.txt");
    int failed = 0;
    for (std::size_t at = nextLog.find(" - SQL Error: "); at != std::string::npos;
         at = nextLog.find(" - SQL Error: ", at + 1)) {
      ++failed;
    }
    EXPECT_EQ(failed, 19) << label << nextLog;
  }
}

}  // namespace
