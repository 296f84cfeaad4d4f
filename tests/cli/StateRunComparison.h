#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/cli/CliInstallationTest.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/TestDatabase.h"

namespace clitest {

// What the suites share that run one state-level script twice against pop11 (one way and another) and
// compare what each run left: a table of their own with a key, so that a line run twice fails the second
// time and its row shows once, and the outcome of each run.
class StateRunComparison : public InstallationTest {
 protected:
  // `prefix` as for InstallationTest; `table` the test table in the schema dbkru.
  StateRunComparison(std::string prefix, std::string table)
      : InstallationTest(std::move(prefix)), table_(std::move(table)) {}

  void TearDown() override {
    InstallationTest::TearDown();
    enginetest::DroppedJournals::dropAll();
    if (!stateVersions_.empty()) {
      pop11().tryExec("drop table if exists dbkru." + table_);
    }
  }

  // No journal, version 3.3 and the test table empty.
  void resetPop11() {
    enginetest::DroppedJournals::dropAll();
    resetPop11Version();
    enginetest::TestDatabase state = pop11();
    state.exec("drop table if exists dbkru." + table_);
    state.exec("create table dbkru." + table_ + " (id integer primary key, v varchar(40))");
  }

  // What a run left: its exit status and output, its logs, the rows, the version and the journal's size
  // (-1: no journal table).
  struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::string log;
    std::string optionLog;
    std::vector<std::string> rows;
    std::vector<std::string> version;
    int journal;
  };

  Outcome outcomeOf(const ProcessResult& r) const {
    enginetest::TestDatabase state = pop11();
    const int journalRows =
        state.count(
            "select 1 from pg_tables where schemaname = 'dbkru' and tablename = 'raduzizokru_journal'") > 0
            ? state.count("select * from dbkru.raduzizokru_journal")
            : -1;
    return {r.status,
            r.out,
            r.err,
            log("log.txt"),
            log("logO.txt"),
            state.rows("select id, v from dbkru." + table_ + " order by id"),
            state.rows("select nu_versao, nu_versao_banco from dbkru.tb_versao"),
            journalRows};
  }

  // Everything but stderr, where --verbose would say how each run sent its lines.
  static void expectSameOutcome(const Outcome& a, const Outcome& b, const std::string& label) {
    EXPECT_EQ(a.status, b.status) << label;
    EXPECT_EQ(a.out, b.out) << label;
    EXPECT_EQ(a.log, b.log) << label;
    EXPECT_EQ(a.optionLog, b.optionLog) << label;
    EXPECT_EQ(a.rows, b.rows) << label;
    EXPECT_EQ(a.version, b.version) << label;
    EXPECT_EQ(a.journal, b.journal) << label;
  }

  // `count` lines inserting ids from `first` into the test table; with `failing`, every fifth repeats the
  // id before it and fails.
  std::string insertLines(int first, int count, bool failing) const {
    std::string lines;
    for (int i = first; i < first + count; ++i) {
      const int id = failing && i % 5 == 0 ? i - 1 : i;
      lines += "insert into dbkru." + table_ + " (id, v) values (" + std::to_string(id) + ", 'row " +
               std::to_string(i) + "')\n";
    }
    return lines;
  }

 private:
  std::string table_;
};

}  // namespace clitest
