// raduzizokru-cli's check, rehearsal and several targets against the real servers, installed as an
// operator installs it (a folder of its own with the scripts and, on Windows, the client DLLs) and run
// in a separate working folder. The state databases: pop84 ("MS - 84" and "RN - 84") and pop11
// ("SP - 11") with a version table, pop (the empty entry) without one; every other state's database
// does not exist on the test server. Messages end in kLineEnd; logs and summary.csv are the same bytes on
// every platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliInstallationTest.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/KilledProgramSessions.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/ClientLibraries.h"
#include "tests/support/TestPasswords.h"

namespace {

namespace fs = std::filesystem;
using clitest::withLineEnds;
using enginetest::TestDatabase;

constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";
constexpr const char* kNotStamped = "Nao foi possivel raduzizor a versao corretamente!!!\n";
constexpr const char* kFailurePrefix = "Ocorreu um erro ao incluir registro: ";
constexpr const char* kItems = "dbkru.cli_targets_t";
constexpr const char* kLocalItems = "CLI_TARGETS_T";
constexpr const char* kPelItems = "CLI_TARGETS_PEL";

using clitest::readFile;
using clitest::writeFile;

TestDatabase state(const std::string& name) {
  return TestDatabase(TestDatabase::Server::PostgreSql, name);
}
using clitest::pel;
using clitest::product;

// Every file under `folder`, relative to it, in order.
std::vector<std::string> filesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.push_back(fs::relative(entry.path(), folder).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Client sessions on a state database besides the one asking; the server's own workers (autovacuum)
// come and go on their own and are no client's. A backend goes a moment after its client has said
// goodbye, so a session that stays for a minute is what counts.
int otherSessions(const std::string& database) {
  int sessions = 0;
  for (int attempt = 0; attempt < 600; ++attempt) {
    sessions = state(database).count("select * from pg_stat_activity where datname = '" + database +
                                     "' and backend_type = 'client backend' and pid <> pg_backend_pid()");
    if (sessions == 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return sessions;
}

class CliTargets : public clitest::InstallationTest {
 protected:
  CliTargets() : InstallationTest("cli_targets_") {}

  void TearDown() override {
    InstallationTest::TearDown();
    for (const auto& [name, kept] : stateVersions_) {
      state(name).tryExec(std::string("drop table if exists ") + kItems);
    }
    if (localVersion_) {
      product().tryExec(std::string("drop table ") + kLocalItems);
      pel().tryExec(std::string("drop table ") + kPelItems);
    }
    // The version tables come back as they were once every connection to them is gone.
    stateVersions_.clear();
    localVersion_.reset();
  }

  // A state database with its version table at `version` (none: no version table) and, when `items`,
  // the scripts' table, empty.
  void resetState(const std::string& name, std::optional<int> version, bool items = true) {
    keepStateVersion(name);
    TestDatabase database = state(name);
    database.exec("create schema if not exists dbkru");
    database.exec("drop table if exists dbkru.tb_versao");
    if (version) {
      database.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
      database.exec("insert into dbkru.tb_versao values (" + std::to_string(*version) + ", '" +
                    std::to_string(*version / 1000) + "." + std::to_string(*version / 100 % 10) + "')");
    }
    database.exec(std::string("drop table if exists ") + kItems);
    if (items) {
      database.exec(std::string("create table ") + kItems + " (id integer primary key)");
    }
  }

  void resetLocal(int version) {
    if (!localVersion_) {
      localVersion_.emplace(TestDatabase::Server::Firebird, enginetest::kProductAttachName, "TB_VERSAO");
    }
    TestDatabase kru = product();
    kru.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    kru.exec("insert into TB_VERSAO (NU_VERSAO, NU_VERSAO_BANCO) values (" + std::to_string(version) +
             ", 'v')");
    // Named keys, so that a failure's text is the same for a table made again.
    kru.exec(std::string("recreate table ") + kLocalItems +
             " (ID integer not null constraint CLI_TARGETS_KEY primary key)");
    pel().exec(std::string("recreate table ") + kPelItems +
               " (ID integer not null constraint CLI_TARGETS_PEL_KEY primary key)");
  }
};

std::string item(int id) {
  return std::string("insert into ") + kItems + " (id) values (" + std::to_string(id) + ")";
}
std::string localItem(const char* table, int id) {
  return std::string("insert into ") + table + " (ID) values (" + std::to_string(id) + ")";
}

// Each kind of database: its verdict, the version rows and the scripts a run would read, with the exit
// status; no log is written, nothing changes and no session stays.
TEST_F(CliTargets, CheckGivesEachVerdictAndChangesNothing) {
  resetState("pop84", 3400);
  resetState("pop11", 3300);
  resetState("pop", std::nullopt);
  resetLocal(3300);
  script("insert_KRU_p.sql", item(1) + "\n" + item(2) + "\n");
  script("insert_KRU.sql", localItem(kLocalItems, 1) + "\r\n");
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", localItem(kPelItems, 1) + "\r\n\x1a" + localItem(kPelItems, 2) + "\r\n");

  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    const char* database;  // state database, or none for the local pair
    int version;
  } cases[] = {
      {{"--estadual", "--uf", "ms", "--server", "127.0.0.1", "--check"},
       0,
       "version row: 3400 / 3.4\nverdict: current\n",
       "pop84",
       3400},
      {{"--estadual", "--uf", "SP - 11", "--server", "127.0.0.1", "--check"},
       10,
       "version row: 3300 / 3.3\nverdict: needs the update\nwould run insert_KRU_p.sql: 2 lines\n"
       "would run insert_option_KRU_p.sql: File not found\n",
       "pop11",
       3300},
      {{"--estadual", "--uf", "", "--server", "127.0.0.1", "--check"},
       3,
       "verdict: cannot tell: SQL Error: ERROR:  relation \"dbkru.tb_versao\" does not exist\n",
       "pop",
       0},
      {{"--local", "--check"},
       10,
       "version row: 3300 / v\nverdict: needs the update\nwould run insert_KRU.sql: 1 lines\n"
       "would run insert_option_KRU.sql: 0 lines\nwould run insert_PEL.sql: 1 lines\n",
       nullptr,
       3300},
      {{"--estadual", "--uf", "ac", "--server", "127.0.0.1", "--check"},
       2,
       "Erro ao conectar com o banco de dados\n",
       "pop84",
       3400},
  };
  for (const auto& c : cases) {
    const clitest::ProcessResult r = run(c.arguments);
    const std::string label = c.arguments[c.arguments.size() > 2 ? 2 : 0];
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.out << r.err;
    // The server's message for a missing table goes on with the statement it points into.
    EXPECT_TRUE(r.out.starts_with(withLineEnds(c.out))) << label << "\n" << r.out;
    if (c.status != 3) {
      EXPECT_EQ(r.out, withLineEnds(c.out)) << label;
    }
    EXPECT_EQ(r.err, "") << label;
    EXPECT_TRUE(fs::is_empty(work())) << label << ": a check writes no log";
    if (c.database == nullptr) {
      EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
      EXPECT_EQ(product().count(std::string("select * from ") + kLocalItems), 0);
      EXPECT_EQ(pel().count(std::string("select * from ") + kPelItems), 0);
    } else {
      if (c.version != 0) {
        EXPECT_EQ(state(c.database).count("select * from dbkru.tb_versao"), 1) << label;
        EXPECT_EQ(state(c.database)
                      .count("select * from dbkru.tb_versao where nu_versao = " + std::to_string(c.version)),
                  1)
            << label;
      }
      EXPECT_EQ(state(c.database).count(std::string("select * from ") + kItems), 0) << label;
      EXPECT_EQ(otherSessions(c.database), 0) << label;
    }
  }
}

// A failing line between two good ones, on either server: the rehearsal shows the messages and writes
// the log records the real run then gives, byte for byte, and leaves every table as it was. The failing
// line did part of its work before it failed, which must be undone alone for the lines after it to run.
TEST_F(CliTargets, RehearsalGivesTheRealRunsMessagesAndLogsAndLeavesNothing) {
  const struct {
    bool local;
    std::vector<std::string> arguments;
    std::vector<std::string> logs;
  } servers[] = {
      {true, {"--local"}, {"log.txt", "logO.txt", "logPEL.txt"}},
      {false, {"--estadual", "--uf", "sp", "--server", "127.0.0.1"}, {"log.txt", "logO.txt"}},
  };
  for (const auto& server : servers) {
    const auto prepare = [&] {
      if (server.local) {
        resetLocal(3300);
        script("insert_KRU.sql",
               localItem(kLocalItems, 1) + "\r\ninsert into " + kLocalItems +
                   " (ID) select 5 from rdb$database union all select 1 / 0 from rdb$database\r\n" +
                   localItem(kLocalItems, 5) + "\r\n");
        script("insert_option_KRU.sql",
               localItem(kLocalItems, 1) + "\r\n" + localItem(kLocalItems, 6) + "\r\n");
        script("insert_PEL.sql", localItem(kPelItems, 1) + "\r\n");
      } else {
        resetState("pop11", 3300);
        script("insert_KRU_p.sql", item(1) + "\n" + std::string("insert into ") + kItems +
                                       " (id) select 10 / x from (values (2), (0)) v(x)\n" + item(5) + "\n");
        script("insert_option_KRU_p.sql", item(1) + "\n" + item(6) + "\n");
      }
    };
    const auto rows = [&] {
      return server.local ? product().count(std::string("select * from ") + kLocalItems) +
                                pel().count(std::string("select * from ") + kPelItems)
                          : state("pop11").count(std::string("select * from ") + kItems);
    };
    const auto atVersion3300 = [&] {
      return server.local ? product().count("select * from TB_VERSAO where NU_VERSAO = 3300")
                          : state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300");
    };
    const std::string label = server.local ? "Firebird" : "PostgreSQL";

    prepare();
    std::vector<std::string> arguments = server.arguments;
    arguments.push_back("--rehearse");
    const clitest::ProcessResult rehearsal = run(arguments);

    EXPECT_EQ(rehearsal.status, 21) << label << "\n" << rehearsal.out << rehearsal.err;
    EXPECT_TRUE(rehearsal.out.starts_with(withLineEnds(kFailurePrefix))) << label << "\n" << rehearsal.out;
    const std::string closing = server.local ? "6 lines rehearsed, 2 would fail, 0 not provable\n"
                                             : "5 lines rehearsed, 2 would fail, 0 not provable\n";
    EXPECT_TRUE(rehearsal.out.ends_with(withLineEnds(kNotStamped + closing))) << label << "\n"
                                                                              << rehearsal.out;
    EXPECT_EQ(rehearsal.err, "") << label;
    EXPECT_EQ(rows(), 0) << label << ": a rehearsal leaves nothing behind";
    EXPECT_EQ(atVersion3300(), 1) << label;
    std::vector<std::string> rehearsalLogs;
    for (const std::string& name : server.logs) {
      rehearsalLogs.push_back("rehearsal/" + name);
    }
    EXPECT_EQ(filesUnder(work()), rehearsalLogs) << label;

    prepare();
    const clitest::ProcessResult real = run(server.arguments);

    EXPECT_EQ(real.status, 1) << label;
    EXPECT_EQ(real.out + withLineEnds(closing), rehearsal.out) << label;
    for (const std::string& name : server.logs) {
      EXPECT_EQ(log(name), log("rehearsal/" + name)) << label << " " << name;
    }
    EXPECT_NE(log("log.txt"), "") << label;
    EXPECT_NE(log("logO.txt"), "") << label << ": the option pass sees what the first pass did";
    EXPECT_EQ(rows(), server.local ? 4 : 3) << label << ": the real run commits";
    fs::remove_all(work());
    fs::create_directories(work());
  }
}

// The stamp runs too and is rolled back: a version table without a row shows the stamp's failure.
TEST_F(CliTargets, RehearsalRunsTheStampAndRollsItBack) {
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", "");
  const std::vector<std::string> arguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--rehearse"};

  resetState("pop11", 3300);
  clitest::ProcessResult r = run(arguments);
  EXPECT_EQ(r.status, 20) << r.out << r.err;
  EXPECT_EQ(r.out, withLineEnds(kStamped + std::string("1 line rehearsed, 0 would fail, 0 not provable\n")));
  EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);

  state("pop11").exec("delete from dbkru.tb_versao");
  r = run(arguments);
  EXPECT_EQ(r.status, 21);
  EXPECT_EQ(r.out, withLineEnds("Ocorreu um erro raduzizor a versao: dbkru.TB_VERSAO has no row to stamp\n"
                                "1 line rehearsed, 0 would fail, 0 not provable\n"));
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);
}

// A line that would end the rehearsal's transaction is named with its number before anything runs.
TEST_F(CliTargets, RehearsalRefusesALineThatWouldEndItsTransaction) {
  resetLocal(3300);
  resetState("pop11", 3300);
  script("insert_KRU.sql", localItem(kLocalItems, 1) + "\r\ncommit\r\n");
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", "/* done */ rollback\r\n");
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n\n" + item(3) + "; commit\n");

  clitest::ProcessResult r = run({"--local", "--rehearse"});
  EXPECT_EQ(r.status, 22);
  EXPECT_EQ(r.out,
            withLineEnds("insert_KRU.sql line 2 cannot be rehearsed (COMMIT): it would end or change the "
                         "rehearsal's transaction\n"
                         "insert_PEL.sql line 1 cannot be rehearsed (ROLLBACK): it would end or change the "
                         "rehearsal's transaction\n"
                         "Rehearsal refused: nothing was run\n"));
  EXPECT_EQ(r.err, "");

  r = run({"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--rehearse"});
  EXPECT_EQ(r.status, 22);
  EXPECT_EQ(r.out, withLineEnds(
                       "insert_option_KRU_p.sql line 2: fails: SQL Query is empty\n"
                       "insert_option_KRU_p.sql line 3: warning: the line holds 2 statements; it goes to the "
                       "server whole, as one\n"
                       "insert_option_KRU_p.sql line 3 cannot be rehearsed (COMMIT): it would end or "
                       "change the rehearsal's transaction\n"
                       "Rehearsal refused: nothing was run\n"));
  EXPECT_TRUE(fs::is_empty(work()));
  EXPECT_EQ(product().count(std::string("select * from ") + kLocalItems), 0);
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);
}

// What a rehearsal's rollback cannot undo is refused before anything connects, as a table of lines for
// each server: on Firebird an autonomous transaction, which commits by itself, so that the rehearsal
// leaves nothing; on PostgreSQL another connection, a file or a program on the server, and a change of
// how strings are read.
TEST_F(CliTargets, RehearsalRefusesWhatActsOutsideItsTransaction) {
  resetLocal(3300);
  resetState("pop11", 3300);
  script("insert_KRU.sql", localItem(kLocalItems, 1) +
                               "\r\nexecute block as begin execute statement 'insert into " + kLocalItems +
                               " (ID) values (2)' with autonomous transaction; end\r\n");
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", "");
  const std::string refused = " cannot be rehearsed (";
  const std::string outside =
      "): it writes a file or runs a program on the server, which no rollback undoes\n";
  const struct {
    std::vector<std::string> arguments;
    std::string script;
    std::string out;
  } cases[] = {
      {{"--local", "--rehearse"},
       "",
       "insert_KRU.sql line 2" + refused +
           "WITH AUTONOMOUS TRANSACTION): its autonomous transaction commits by "
           "itself\n"},
      {{"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--rehearse"},
       item(1) + "\nselect dblink_exec('dbname=pop11', '" + item(2) +
           "')\ncopy dbkru.cli_targets_t to program 'cat >/dev/null'\n"
           "copy dbkru.cli_targets_t to '/tmp/cli_targets.csv' with (format csv)\n"
           "select lo_export(1, '/tmp/cli_targets.bin')\nset standard_conforming_strings = off\n",
       "insert_KRU_p.sql line 2" + refused +
           "dblink_exec): it works through a connection of its own, which the rehearsal's rollback does not "
           "reach\n"
           "insert_KRU_p.sql line 3" +
           refused + "COPY ... TO PROGRAM" + outside + "insert_KRU_p.sql line 4" + refused +
           "COPY ... TO a file" + outside + "insert_KRU_p.sql line 5" + refused + "lo_export" + outside +
           "insert_KRU_p.sql line 6" + refused +
           "standard_conforming_strings): it changes how the server reads quoted strings, which the "
           "rehearsal's line check relies on\n"},
  };
  for (const auto& c : cases) {
    script("insert_KRU_p.sql", c.script);
    script("insert_option_KRU_p.sql", item(3) + "\n");
    const clitest::ProcessResult r = run(c.arguments);
    EXPECT_EQ(r.status, 22) << r.out << r.err;
    EXPECT_EQ(r.out, withLineEnds(c.out + "Rehearsal refused: nothing was run\n"));
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(work()));
  EXPECT_EQ(product().count(std::string("select * from ") + kLocalItems), 0)
      << "the autonomous insert stayed";
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);
}

// Statements that cannot run inside a transaction fail in the real run, which runs every line inside one
// too: the rehearsal shows those failures, with the same messages and log records, and would not stamp.
TEST_F(CliTargets, WhatCannotRunInsideATransactionIsRehearsedAsTheFailureItWillBe) {
  resetState("pop11", 3300);
  script("insert_KRU_p.sql", item(1) +
                                 "\nvacuum dbkru.cli_targets_t\n"
                                 "create index concurrently cli_targets_i on dbkru.cli_targets_t (id)\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");
  const std::vector<std::string> arguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1"};
  std::vector<std::string> rehearse = arguments;
  rehearse.push_back("--rehearse");
  const std::string messages = withLineEnds(
      std::string(kFailurePrefix) + "SQL Error: ERROR:  VACUUM cannot run inside a transaction block\n" +
      kFailurePrefix +
      "SQL Error: ERROR:  CREATE INDEX CONCURRENTLY cannot run inside a transaction block\n" + kNotStamped);

  const clitest::ProcessResult rehearsal = run(rehearse);
  EXPECT_EQ(rehearsal.status, 21) << rehearsal.out << rehearsal.err;
  EXPECT_EQ(rehearsal.out, messages + withLineEnds("4 lines rehearsed, 2 would fail, 0 not provable\n"));
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);

  const clitest::ProcessResult real = run(arguments);
  EXPECT_EQ(real.status, 1) << real.out << real.err;
  EXPECT_EQ(real.out, messages);
  EXPECT_EQ(log("rehearsal/log.txt"), log("log.txt"));
  EXPECT_NE(log("log.txt").find("vacuum dbkru.cli_targets_t - SQL Error: ERROR:  VACUUM cannot run"),
            std::string::npos);
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 2);
}

// A database that reads a backslash in '...' as an escape (standard_conforming_strings off) would hide
// a COMMIT from the check made before connecting: the rehearsal reads the database's own setting once
// connected, checks the lines again as that database reads them and refuses; nothing is kept.
TEST_F(CliTargets, ACommitHiddenByBackslashQuotingIsRefusedOnADatabaseThatReadsThem) {
  resetState("pop84", 3300);
  struct BackslashQuoting {
    BackslashQuoting() { state("pop84").exec("alter database pop84 set standard_conforming_strings = off"); }
    ~BackslashQuoting() { state("pop84").tryExec("alter database pop84 reset standard_conforming_strings"); }
  } quoting;
  script("insert_KRU_p.sql", item(1) + "\nselect '\\''; commit; --'\n" + item(2) + "\n");
  script("insert_option_KRU_p.sql", item(3) + "\n");

  const clitest::ProcessResult r = run({"--estadual", "--uf", "ms", "--server", "127.0.0.1", "--rehearse"});

  EXPECT_EQ(r.status, 22) << r.out << r.err;
  EXPECT_EQ(r.out,
            withLineEnds("insert_KRU_p.sql line 2 cannot be rehearsed (COMMIT): it would end or change "
                         "the rehearsal's transaction\nRehearsal refused: nothing was run\n"));
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0) << "the hidden COMMIT kept rows";
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
}

// Every state of the list on the test server: databases that do not exist are refused rows, pop84 is
// checked once for both of its states, and nothing changes.
TEST_F(CliTargets, AllStatesCheckGivesAVerdictForEveryState) {
  resetState("pop84", 3400);
  resetState("pop11", 3300);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");

  const clitest::ProcessResult r = run({"--all-states", "--check", "--server", "127.0.0.1", "--jobs", "4"});

  EXPECT_EQ(r.err, "");
  const std::string pop84 =
      withLineEnds("== MS - 84, RN - 84: pop84 on 127.0.0.1 ==\nversion row: 3400 / 3.4\n");
  EXPECT_NE(r.out.find(pop84), r.out.npos) << r.out;
  EXPECT_EQ(r.out.find("pop84 on"), r.out.rfind("pop84 on")) << "pop84 is checked once";
  EXPECT_EQ(filesUnder(work()), std::vector<std::string>{"summary-check.csv"});
  const std::string csv = log("summary-check.csv");
  std::istringstream lines(csv);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 28u) << csv;
  const auto row = [&](const std::string& start) {
    for (const std::string& line : rows) {
      if (line.starts_with(start + ",")) {
        return line.substr(0, line.rfind(','));
      }
    }
    return std::string("(none)");
  };
  EXPECT_EQ(row("MS - 84"), "MS - 84,pop84,127.0.0.1,current,0,0,0,");
  EXPECT_EQ(row("RN - 84"), "RN - 84,pop84,127.0.0.1,current,0,0,0,");
  EXPECT_EQ(row("SP - 11"), "SP - 11,pop11,127.0.0.1,needs the update,0,0,0,");
  EXPECT_EQ(row("AC - 68"), "AC - 68,pop68,127.0.0.1,refused,0,0,0,");
  // Other states' databases may exist on a shared test server, with or without a version table.
  EXPECT_EQ(r.status, csv.find(",cannot tell,") != csv.npos ? 3 : 2) << r.out << r.err;
  EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);
}

// One target stamps, one fails a counted statement, one is refused: each with its own log folder, the
// summary and summary.csv with the counts, the worst exit status; the same with targets run at once.
// "MS - 84" and "RN - 84" run once.
TEST_F(CliTargets, TargetsRunEachOnItsOwnAndEndWithASummary) {
  writeFile(work() / "targets.txt",
            "# state;server\r\nsp;127.0.0.1\r\n\"MS - 84\";127.0.0.1\r\n\r\nrn; 127.0.0.1\r\n"
            "ac;127.0.0.1\r\n");
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");
  const std::string badError =
      "SQL Error: ERROR:  relation \"dbkru.cli_targets_t\" does not exist\n"
      "LINE 1: insert into dbkru.cli_targets_t (id) values (1)\n"
      "                    ^";
  for (const char* jobs : {"1", "3"}) {
    resetState("pop84", 3300);
    resetState("pop11", 3300, false);
    fs::remove_all(work() / "pop11");
    fs::remove_all(work() / "pop84");
    fs::remove_all(work() / "pop68");

    // With --progress, a line per target on stderr as each finishes.
    const bool progress = std::string(jobs) == "3";
    std::vector<std::string> arguments{"--targets", "targets.txt", "--jobs", jobs};
    if (progress) {
      arguments.push_back("--progress");
    }
    const clitest::ProcessResult r = run(arguments);

    EXPECT_EQ(r.status, 2) << jobs << "\n" << r.out << r.err;
    if (progress) {
      for (const char* line : {"target 1/3 ", "target 2/3 ", "target 3/3 ",
                               " MS - 84, RN - 84: stamped, 2 statements, 0 counted / 0 log only failed, ",
                               " SP - 11: not stamped, 2 statements, 1 counted / 1 log only failed, ",
                               " AC - 68: refused, 0 statements, "}) {
        EXPECT_NE(r.err.find(line), r.err.npos) << line << "\n" << r.err;
      }
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(r.out.find(withLineEnds("== SP - 11: pop11 on 127.0.0.1 ==\n" + std::string(kFailurePrefix) +
                                      badError + "\n" + kNotStamped)),
              r.out.npos)
        << jobs << "\n"
        << r.out;
    EXPECT_NE(
        r.out.find(withLineEnds("== MS - 84, RN - 84: pop84 on 127.0.0.1 ==\n" + std::string(kStamped))),
        r.out.npos)
        << jobs;
    EXPECT_NE(r.out.find(
                  withLineEnds("== AC - 68: pop68 on 127.0.0.1 ==\nErro ao conectar com o banco de dados\n")),
              r.out.npos)
        << jobs;
    EXPECT_NE(r.out.find("target   database  server     outcome      statements  failed counted / log only"),
              r.out.npos)
        << jobs << "\n"
        << r.out;
    EXPECT_EQ(filesUnder(work()),
              (std::vector<std::string>{"pop11/log.txt", "pop11/logO.txt", "pop84/log.txt", "pop84/logO.txt",
                                        "summary.csv", "targets.txt"}))
        << jobs;
    EXPECT_EQ(log("pop11/log.txt"), "insert into dbkru.cli_targets_t (id) values (1) - " + badError + "\r\n");
    EXPECT_NE(log("pop11/logO.txt"), "");
    EXPECT_EQ(log("pop84/log.txt"), "");
    EXPECT_EQ(log("pop84/logO.txt"), "");
    std::string csv = log("summary.csv");
    // The seconds vary: each row's last field is cut off.
    std::string rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
      rows += line.substr(0, line.rfind(',')) + "\n";
    }
    EXPECT_EQ(rows,
              "target,database,server,outcome,statements,failed_counted,failed_log_only,log_folder\n"
              "SP - 11,pop11,127.0.0.1,not stamped,2,1,1,pop11/\n"
              "MS - 84,pop84,127.0.0.1,stamped,2,0,0,pop84/\n"
              "RN - 84,pop84,127.0.0.1,stamped,2,0,0,pop84/\n"
              "AC - 68,pop68,127.0.0.1,refused,0,0,0,\n")
        << jobs;
    EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3400"), 1) << jobs;
    EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 2) << jobs;
    EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << jobs;
  }
}

}  // namespace

namespace {

// With several targets each one says what one target says on stderr: with --verbose the link's
// protection and why a connect failed; settings that refused a connect always.
TEST_F(CliTargets, EachTargetNamesItsLinkAndWhyItsConnectFailedAsOneTargetDoes) {
  resetState("pop11", 3300);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");
  environment_["KRU_STATE_SSLMODE"] = "require";
  clitest::ProcessResult r = run({"--uf", "sp", "--uf", "ac", "--server", "127.0.0.1", "--verbose"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find(withLineEnds("== SP - 11: pop11 on 127.0.0.1 ==\nraduzizokru-cli: client library: ")),
            r.out.npos)
      << r.out;
  EXPECT_NE(r.out.find(withLineEnds("raduzizokru-cli: connected: sslmode require, encrypted (TLSv1.3)\n" +
                                    std::string(kStamped))),
            r.out.npos)
      << r.out;
  EXPECT_NE(r.out.find(withLineEnds("== AC - 68: pop68 on 127.0.0.1 ==\n"
                                    "Erro ao conectar com o banco de dados\n"
                                    "raduzizokru-cli: connect failed: ")),
            r.out.npos)
      << r.out;
  EXPECT_NE(r.out.find("database \"pop68\" does not exist"), r.out.npos) << r.out;

  environment_["KRU_STATE_SSLMODE"] = "verify_full";
  r = run({"--uf", "sp", "--uf", "ac", "--server", "127.0.0.1"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  for (const char* heading : {"== SP - 11: pop11 on 127.0.0.1 ==\n", "== AC - 68: pop68 on 127.0.0.1 ==\n"}) {
    EXPECT_NE(r.out.find(withLineEnds(std::string(heading) +
                                      "Erro ao conectar com o banco de dados\n"
                                      "raduzizokru-cli: StateSslMode \"verify_full\" is not an SSL mode: use "
                                      "disable, allow, prefer, require, verify-ca or verify-full\n")),
              r.out.npos)
        << heading << r.out;
  }
  EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 0)
      << "stamped once";
}

// Several targets rehearsed: each one's logs under rehearsal/ in its database's folder, nothing kept.
TEST_F(CliTargets, SeveralTargetsRehearsedKeepNothing) {
  resetState("pop84", 3300);
  resetState("pop11", 3300, false);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");

  const clitest::ProcessResult r =
      run({"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1", "--rehearse", "--jobs", "2"});

  EXPECT_EQ(r.status, 21) << r.out << r.err;
  EXPECT_NE(r.out.find(withLineEnds("== MS - 84: pop84 on 127.0.0.1 ==\n" + std::string(kStamped))),
            r.out.npos)
      << r.out;
  EXPECT_EQ(filesUnder(work()),
            (std::vector<std::string>{"rehearsal/pop11/log.txt", "rehearsal/pop11/logO.txt",
                                      "rehearsal/pop84/log.txt", "rehearsal/pop84/logO.txt",
                                      "rehearsal/summary.csv"}));
  const std::string csv = log("rehearsal/summary.csv");
  EXPECT_NE(csv.find("\r\nSP - 11,pop11,127.0.0.1,would not stamp,2,1,1,rehearsal/pop11/,"), csv.npos) << csv;
  EXPECT_NE(csv.find("\r\nMS - 84,pop84,127.0.0.1,would stamp,2,0,0,rehearsal/pop84/,"), csv.npos) << csv;
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0);
}

// One state on two addresses of its server, in one command and at once: each target's logs in a
// folder of its own, so that each keeps the record of its failing line, whose error names the address
// and port that connection came from.
TEST_F(CliTargets, OneStateOnTwoAddressesKeepsEachTargetsRecords) {
  const std::string addressLine =
      "select cast(host(inet_client_addr()) || ' port ' || inet_client_port() as integer)";
  script("insert_KRU_p.sql", addressLine + "\n");
  script("insert_option_KRU_p.sql", "");
  writeFile(work() / "targets.txt", "sp;localhost\n");
  for (const char* jobs : {"1", "2"}) {
    resetState("pop11", 3300);
    fs::remove_all(work() / "pop11@127.0.0.1");
    fs::remove_all(work() / "pop11@localhost");

    const clitest::ProcessResult r =
        run({"--uf", "sp", "--server", "127.0.0.1", "--targets", "targets.txt", "--jobs", jobs});

    EXPECT_EQ(r.status, 1) << jobs << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(withLineEnds("== SP - 11: pop11 on 127.0.0.1 ==\n")), r.out.npos) << r.out;
    EXPECT_NE(r.out.find(withLineEnds("== SP - 11: pop11 on localhost ==\n")), r.out.npos) << r.out;
    EXPECT_EQ(filesUnder(work()),
              (std::vector<std::string>{"pop11@127.0.0.1/log.txt", "pop11@127.0.0.1/logO.txt",
                                        "pop11@localhost/log.txt", "pop11@localhost/logO.txt", "summary.csv",
                                        "targets.txt"}))
        << jobs;
    const std::string first = log("pop11@127.0.0.1/log.txt");
    const std::string second = log("pop11@localhost/log.txt");
    for (const std::string& record : {first, second}) {
      EXPECT_TRUE(
          record.starts_with(addressLine + " - SQL Error: ERROR:  invalid input syntax for type integer: \""))
          << jobs << ": " << record;
      EXPECT_TRUE(record.ends_with("\r\n")) << record;
      EXPECT_EQ(record.find("\r\n"), record.size() - 2) << jobs << ": one record: " << record;
    }
    EXPECT_NE(first, second) << jobs << ": each connection's own port";
    const std::string csv = log("summary.csv");
    EXPECT_NE(csv.find("\r\nSP - 11,pop11,127.0.0.1,not stamped,1,1,0,pop11@127.0.0.1/,"), csv.npos) << csv;
    EXPECT_NE(csv.find("\r\nSP - 11,pop11,localhost,not stamped,1,1,0,pop11@localhost/,"), csv.npos) << csv;
  }
}

// A check and a rehearsal after a run write their summaries elsewhere: the run's stays byte for byte.
TEST_F(CliTargets, ACheckAndARehearsalLeaveTheRunsSummaryAsItIs) {
  resetState("pop84", 3300);
  resetState("pop11", 3300);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", item(2) + "\n");
  const std::vector<std::string> targets{"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1"};

  clitest::ProcessResult r = run(targets);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string summary = log("summary.csv");
  ASSERT_NE(summary.find(",stamped,"), summary.npos) << summary;

  std::vector<std::string> arguments = targets;
  arguments.push_back("--check");
  r = run(arguments);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  arguments.back() = "--rehearse";
  r = run(arguments);
  EXPECT_EQ(r.status, 20) << r.out << r.err;

  EXPECT_EQ(log("summary.csv"), summary);
  EXPECT_NE(log("summary-check.csv").find("\r\nSP - 11,pop11,127.0.0.1,current,"), std::string::npos);
  EXPECT_NE(log("rehearsal/summary.csv").find("\r\nSP - 11,pop11,127.0.0.1,current,"), std::string::npos);
}

// Targets and servers as the operator may type them: no cell of summary.csv begins as a formula.
TEST_F(CliTargets, SummaryCellsNeverBeginAsAFormula) {
  writeFile(work() / "targets.txt", "sp;=1+1\nsp;@a\nsp;+b\nsp;-c\n");

  const clitest::ProcessResult r = run({"--uf", "=HYPERLINK(\"http://x\")", "--uf", "@SUM(1)", "--uf", "+1",
                                        "--uf", "-2+3", "--server", "-h", "--targets", "targets.txt"});

  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const std::string csv = log("summary.csv");
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  int rows = 0;
  for (; std::getline(lines, line); ++rows) {
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) {
      const std::string text = cell.starts_with('"') ? cell.substr(1) : cell;
      EXPECT_TRUE(text.empty() || std::string("=+-@\t\r").find(text.front()) == std::string::npos)
          << cell << " in " << line;
    }
  }
  EXPECT_EQ(rows, 8) << csv;
  EXPECT_NE(csv.find("\r\n'-2+3,,'-h,refused,"), csv.npos) << csv;
  EXPECT_NE(csv.find("\r\nSP - 11,pop11,'=1+1,refused,"), csv.npos) << csv;
}

#ifndef _WIN32  // a device that is always full and a shell pipe are Linux tests
// Messages that cannot be written (stdout on a full disk) do not cut the run: every statement runs,
// the failing one's record is in the log, the stamp rule holds, and the exit status says why.
TEST_F(CliTargets, MessagesThatCannotBeWrittenLeaveTheRunToItsEnd) {
  const std::string bad = "insert into dbkru.cli_targets_nosuch (id) values (1)";
  script("insert_KRU_p.sql", item(1) + "\n" + bad + "\n" + item(2) + "\n");
  script("insert_option_KRU_p.sql", item(3) + "\n");
  const struct {
    std::vector<std::string> arguments;
    std::string outcome;
    std::string log;
  } cases[] = {
      {{"--estadual", "--uf", "sp", "--server", "127.0.0.1"}, "not stamped", "log.txt"},
      {{"--uf", "sp", "--uf", "ac", "--server", "127.0.0.1"}, "", "pop11/log.txt"},
  };
  for (const auto& c : cases) {
    resetState("pop11", 3300);
    const clitest::ProcessResult r =
        clitest::runProcess(clitest::utf8(program()), c.arguments, clitest::utf8(work()), environment_, false,
                            clitest::kFullDevice);
    EXPECT_EQ(r.status, 3) << r.err;
    if (!c.outcome.empty()) {
      EXPECT_EQ(r.err,
                "raduzizokru-cli: cannot write to standard output: No space left on device; the run "
                "went on to its end (" +
                    c.outcome + ") without showing its messages\n");
    } else {
      EXPECT_TRUE(
          r.err.starts_with("raduzizokru-cli: cannot write to standard output: No space left on "
                            "device; the runs in flight went on to their end, "))
          << r.err;
    }
    EXPECT_TRUE(log(c.log).starts_with(bad + " - SQL Error: ERROR:  relation ")) << log(c.log);
    EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 3) << c.log;
    EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << c.log;
  }
}

// Eight databases at once, their messages piped into `head -1`, which is gone after the first target's
// heading: no run is cut in the middle of its script (a long statement keeps the others in flight when
// the pipe closes); each database is complete and stamped, or untouched when its target never started.
// The scripts' second line waits on a lock this test holds in each database, so that the test decides
// the order things happen in: every first run waits in it; pop11 ends, and its messages are the ones
// `head` takes; once `head` is gone, pop84 ends, and the program's write of its messages fails; only
// once the program has shown that (its progress line for pop84) do the others go on.
TEST_F(CliTargets, APipeClosedEarlyCutsNoRun) {
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"sp", "pop11"}, {"ms", "pop84"}, {"es", "pop27"}, {"df", "pop61"},
      {"go", "pop62"}, {"mg", "pop65"}, {"ba", "pop71"}, {"al", "pop82"}};
  const auto admin = [](const std::string& sql) {
    FILE* psql = ::popen("runuser -u postgres -- psql -X -q -v ON_ERROR_STOP=1 >/dev/null", "w");
    ASSERT_NE(psql, nullptr);
    std::fputs((sql + ";\n").c_str(), psql);
    ASSERT_EQ(::pclose(psql), 0) << sql;
  };
  // The databases this test made go again once it is over, also when it fails.
  struct MadeDatabases {
    std::function<void(const std::string&)> drop;
    std::vector<std::string> names;
    ~MadeDatabases() {
      for (const std::string& name : names) {
        drop(name);
      }
    }
  } made{[&](const std::string& name) {
           stateVersions_.erase(name);
           admin("drop database if exists " + name + " with (force)");
         },
         {}};
  for (const auto& [uf, database] : targets) {
    if (state("pop11").count("select * from pg_database where datname = '" + database + "'") == 0) {
      admin("create database " + database + " owner kruweb");
      made.names.push_back(database);
    }
  }
  // An advisory lock of this test process's own (two keys: the second is the process).
  const std::string lockKeys = "1701, " + std::to_string(::getpid());
  script("insert_KRU_p.sql", item(1) + "\nselect pg_advisory_xact_lock(" + lockKeys + ")\n" + item(2) + "\n");
  script("insert_option_KRU_p.sql", item(3) + "\n");
  for (const int jobs : {8, 2}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    // `head` closes its end of the pipe and its shell's before it says it is gone.
    std::vector<std::string> arguments{
        "-c",
        "\"$0\" \"$@\" 2> >(tee progress.txt >&2) | { head -1; exec <&-; : > head-gone; }; "
        "echo \"status ${PIPESTATUS[0]}\"",
        clitest::utf8(program())};
    for (const auto& [uf, database] : targets) {
      resetState(database, 3300);
      arguments.insert(arguments.end(), {"--uf", uf});
    }
    arguments.insert(arguments.end(),
                     {"--server", "127.0.0.1", "--jobs", std::to_string(jobs), "--progress"});
    fs::remove(work() / "head-gone");

    std::map<std::string, TestDatabase> locks;
    for (const auto& [uf, database] : targets) {
      locks
          .emplace(std::piecewise_construct, std::forward_as_tuple(database),
                   std::forward_as_tuple(TestDatabase::Server::PostgreSql, database))
          .first->second.count("select pg_advisory_lock(" + lockKeys + ")");
    }
    const auto release = [&](const std::string& database) {
      const auto held = locks.find(database);
      if (held != locks.end()) {
        held->second.count("select pg_advisory_unlock(" + lockKeys + ")");
        locks.erase(held);
      }
    };
    TestDatabase watcher = state("pop11");
    const auto waiting = [&](std::size_t first, std::size_t last) {
      std::string names;
      for (std::size_t i = first; i < last; ++i) {
        names += (names.empty() ? "'" : ", '") + targets[i].second + "'";
      }
      return watcher.count(
                 "select 1 from pg_locks l join pg_database d on d.oid = l.database where l.locktype = "
                 "'advisory' and not l.granted and l.classid = 1701 and l.objid = " +
                 std::to_string(::getpid()) + " and l.objsubid = 2 and d.datname in (" + names + ")") ==
             static_cast<int>(last - first);
    };
    int step = 0;
    const clitest::ProcessResult r =
        clitest::runProcessKilledWhen("/bin/bash", arguments, clitest::utf8(work()), environment_, [&] {
          if (step == 0 && waiting(0, static_cast<std::size_t>(jobs))) {
            release("pop11");
            step = 1;
          } else if (step == 1 && fs::exists(work() / "head-gone")) {
            release("pop84");
            step = 2;
          } else if (step == 2 &&
                     readFile(work() / "progress.txt").find("target 2/8 MS - 84: ") != std::string::npos) {
            locks.clear();
            step = 3;
          }
          return false;  // the program is never killed: it ends by itself once every lock is gone
        });
    EXPECT_EQ(step, 3) << r.err;

    EXPECT_EQ(r.out, "== SP - 11: pop11 on 127.0.0.1 ==\nstatus 3\n") << r.err;
    // The progress lines of the targets shown, then the message.
    const std::size_t message = r.err.find(
        "raduzizokru-cli: cannot write to standard output: Broken pipe; the runs in "
        "flight went on to their end, ");
    ASSERT_NE(message, std::string::npos) << r.err;
    std::istringstream progress(r.err.substr(0, message));
    std::vector<std::string> shown;
    for (std::string line; std::getline(progress, line);) {
      EXPECT_TRUE(line.starts_with("target " + std::to_string(shown.size() + 1) + "/8 ")) << line << "\n"
                                                                                          << r.err;
      shown.push_back(line);
    }
    ASSERT_GE(shown.size(), 2U) << r.err;
    EXPECT_TRUE(shown[0].starts_with("target 1/8 SP - 11: stamped, ")) << shown[0];
    EXPECT_TRUE(shown[1].starts_with("target 2/8 MS - 84: stamped, ")) << shown[1];
    const std::string csv = log("summary.csv");
    int complete = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::string& database = targets[i].second;
      const int items = state(database).count(std::string("select * from ") + kItems);
      const int stamped = state(database).count("select * from dbkru.tb_versao where nu_versao = 3400");
      EXPECT_TRUE((items == 3 && stamped == 1) || (items == 0 && stamped == 0))
          << database << ": " << items << " rows, stamped " << stamped;
      complete += items == 3 ? 1 : 0;
      const bool started =
          csv.find("," + database + ",127.0.0.1,stamped,4,0,0," + database + "/,") != csv.npos;
      const bool notStarted = csv.find("," + database + ",127.0.0.1,skipped,0,0,0,,") != csv.npos;
      EXPECT_TRUE(items == 3 ? started : notStarted) << database << "\n" << csv;
      // The runs in flight when the write failed are the first ones and what each runner had taken
      // after its first; no later target starts.
      if (i < static_cast<std::size_t>(jobs) || i >= static_cast<std::size_t>(jobs) + 2) {
        EXPECT_EQ(items == 3, i < static_cast<std::size_t>(jobs)) << database << "\n" << csv;
      }
    }
    EXPECT_EQ(static_cast<int>(shown.size()), complete) << r.err;
    const std::string notStarted = std::to_string(8 - complete) + " of 8 targets not started";
    EXPECT_NE(r.err.find(notStarted + "; the summary is in summary.csv"), r.err.npos) << r.err;
    if (jobs == 8) {
      EXPECT_EQ(complete, 8) << csv;
    } else {
      EXPECT_LE(complete, 4) << "two runs in flight, each may have taken one more\n" << csv;
    }
  }
}
#endif

using Json = nlohmann::json;

// Every field of the report's shape, with its type, on every target, pass, failure and note. Returns the
// document for the caller's own checks of the values.
Json readReport(const fs::path& file, const std::string& mode, int exitStatus) {
  const std::string text = readFile(file);
  Json report;
  try {
    report = Json::parse(text);
  } catch (const Json::parse_error& e) {
    ADD_FAILURE() << file << " does not parse: " << e.what() << "\n" << text;
    return Json::object();
  }
  const auto expectField = [](const Json& object, const char* name, Json::value_t type,
                              const std::string& where) {
    if (!object.contains(name)) {
      ADD_FAILURE() << where << " lacks \"" << name << "\"";
      return;
    }
    const Json::value_t actual = object.at(name).type();
    const bool numberMatch =
        type == Json::value_t::number_integer &&
        (actual == Json::value_t::number_unsigned || actual == Json::value_t::number_integer);
    const bool floatMatch =
        type == Json::value_t::number_float &&
        (actual == Json::value_t::number_float || actual == Json::value_t::number_unsigned ||
         actual == Json::value_t::number_integer);
    EXPECT_TRUE(actual == type || numberMatch || floatMatch)
        << where << " \"" << name << "\": " << object.at(name);
  };
  using T = Json::value_t;
  expectField(report, "report", T::number_integer, "report");
  expectField(report, "program", T::string, "report");
  expectField(report, "version", T::string, "report");
  expectField(report, "mode", T::string, "report");
  expectField(report, "exitStatus", T::number_integer, "report");
  expectField(report, "finished", T::boolean, "report");
  expectField(report, "changed", T::number_integer, "report");
  expectField(report, "started", T::string, "report");
  expectField(report, "seconds", T::number_float, "report");
  expectField(report, "targets", T::array, "report");
  EXPECT_EQ(report.value("report", 0), 1);
  EXPECT_EQ(report.value("program", ""), "raduzizokru-cli");
  EXPECT_EQ(report.value("version", ""), "3.4");
  EXPECT_EQ(report.value("mode", ""), mode);
  EXPECT_EQ(report.value("exitStatus", -1), exitStatus);
  EXPECT_EQ(report.value("finished", false), true) << "the command's last write";
  long changed = 0;
  for (const Json& target : report.value("targets", Json::array())) {
    changed += target.value("changed", false) ? 1 : 0;
  }
  EXPECT_EQ(report.value("changed", -1), changed) << "the targets that say they changed";
  EXPECT_EQ(report.value("started", "").size(), std::string("2026-12-17T20:20:00Z").size())
      << report["started"];
  for (const Json& target : report.value("targets", Json::array())) {
    const std::string where = "target " + target.value("target", "?");
    for (const char* name : {"target", "database", "server", "outcome", "message", "logFolder"}) {
      expectField(target, name, T::string, where);
    }
    expectField(target, "exitStatus", T::number_integer, where);
    expectField(target, "stamped", T::boolean, where);
    expectField(target, "changed", T::boolean, where);
    expectField(target, "passes", T::array, where);
    expectField(target, "notes", T::array, where);
    EXPECT_TRUE(target.contains("error") && (target["error"].is_null() || target["error"].is_string()))
        << where;
    for (const Json& pass : target.value("passes", Json::array())) {
      expectField(pass, "script", T::string, where + " pass");
      expectField(pass, "log", T::string, where + " pass");
      expectField(pass, "counted", T::boolean, where + " pass");
      expectField(pass, "statements", T::number_integer, where + " pass");
      expectField(pass, "skipped", T::number_integer, where + " pass");
      expectField(pass, "failures", T::array, where + " pass");
      for (const Json& failure : pass.value("failures", Json::array())) {
        expectField(failure, "line", T::number_integer, where + " failure");
        expectField(failure, "statement", T::string, where + " failure");
        expectField(failure, "error", T::string, where + " failure");
      }
    }
    for (const Json& note : target.value("notes", Json::array())) {
      expectField(note, "script", T::string, where + " note");
      expectField(note, "line", T::number_integer, where + " note");
      expectField(note, "kind", T::string, where + " note");
      expectField(note, "notProvable", T::boolean, where + " note");
      expectField(note, "text", T::string, where + " note");
    }
  }
  return report;
}

// The report's target of that name; an empty object when there is none.
Json reportedTarget(const Json& report, const std::string& name) {
  for (const Json& target : report.value("targets", Json::array())) {
    if (target.value("target", "") == name) {
      return target;
    }
  }
  ADD_FAILURE() << "no target " << name << " in the report";
  return Json::object();
}

std::vector<std::string> reportedNames(const Json& report) {
  std::vector<std::string> names;
  for (const Json& target : report.value("targets", Json::array())) {
    names.push_back(target.value("target", ""));
  }
  return names;
}

// A script of lines the check notes, run on one server: the check's notes, the lines the run logs as
// failed and the rows the lines before the stopping one committed.
struct CheckedScript {
  const char* server;  // as the test's name shows it
  bool local;
  std::vector<std::string> arguments;
  const char* script;
  std::string lines;
  std::vector<std::string> notes;   // as --check prints them
  std::vector<std::string> failed;  // the failing lines' errors in log.txt, in order
  int rowsCommitted;                // by the lines before the one that stops the run
};

std::vector<CheckedScript> checkedScripts() {
  return {
      {"Firebird",
       true,
       {"--local"},
       "insert_KRU.sql",
       localItem(kLocalItems, 1) + "\r\n\r\ninsert into " + kLocalItems + " (ID) values (?)\r\n" +
           "set transaction read only\r\nupdate " + kLocalItems + " set ID = 2\r\n-- only a comment\r\n" +
           "select 1 from rdb$database; select 2 from rdb$database\r\n" + localItem(kLocalItems, 3) +
           "\r\ninsert into " + kLocalItems + " (ID) values (12:30)\r\n" + localItem(kLocalItems, 4) + "\r\n",
       {"insert_KRU.sql line 2: fails: SQL Query is empty",
        "insert_KRU.sql line 3: fails: Input parameter count is less then expected",
        "insert_KRU.sql line 4: fails: Statement is not allowed",
        "insert_KRU.sql line 5: warning: UPDATE without WHERE changes every row of its table",
        "insert_KRU.sql line 6: fails: the line holds only comments, which Firebird takes for no statement "
        "(\"Unexpected end of command\")",
        "insert_KRU.sql line 7: fails: the line holds 2 statements; Firebird takes it as one, where ';' is a "
        "syntax error (\"Token unknown\")",
        "insert_KRU.sql line 9: the run stops here: Incorrect token followed by \":\"; the lines before it "
        "will "
        "have been committed"},
       {"SQL Query is empty", "Input parameter count is less then expected", "Statement is not allowed",
        "Unexpected end of command", "Token unknown"},
       2},
      {"PostgreSql",
       false,
       {"--estadual", "--uf", "sp", "--server", "127.0.0.1"},
       "insert_KRU_p.sql",
       item(1) + "\n\xEF\xBB\xBF" + item(2) + "\n" + item(3) + "; " + item(4) +
           "\nselect :a\nselect :a; select 2\n\n" + item(5) + "\ninsert into " + kItems +
           " (id) values (12:30)\n" + item(6) + "\r\n\r\n",
       {"insert_KRU_p.sql line 2: fails: the line begins with a UTF-8 byte order mark, which goes to the "
        "server "
        "as it stands (only the one a file begins with is skipped)",
        "insert_KRU_p.sql line 3: warning: the line holds 2 statements; it goes to the server whole, as one",
        "insert_KRU_p.sql line 4: warning: 1 parameter (a ':' before a name) will be sent as NULL",
        "insert_KRU_p.sql line 5: fails: SQL Error: ERROR:  cannot insert multiple commands into a prepared "
        "statement",
        "insert_KRU_p.sql line 6: fails: SQL Query is empty",
        "insert_KRU_p.sql line 8: the run stops here: Incorrect token followed by \":\"; the lines before it "
        "will have been committed",
        "insert_KRU_p.sql line 10: fails: SQL Query is empty"},
       {"SQL Error: ERROR:  syntax error at or near",
        "SQL Error: ERROR:  cannot insert multiple commands into a prepared statement", "SQL Query is empty"},
       4},
  };
}

class CliTargetsOnEachServer : public CliTargets, public testing::WithParamInterface<CheckedScript> {};

// The lines the check names as stopping or failing the run are those the run then stops at or logs as
// failed, with the same texts.
TEST_P(CliTargetsOnEachServer, CheckNotesAgreeWithWhatTheRunDoes) {
  const CheckedScript& server = GetParam();
  if (server.local) {
    resetLocal(3300);
    script("insert_option_KRU.sql", "");
    script("insert_PEL.sql", "");
  } else {
    resetState("pop11", 3300);
    script("insert_option_KRU_p.sql", "");
  }
  script(server.script, server.lines);
  std::vector<std::string> arguments = server.arguments;
  arguments.push_back("--check");
  const clitest::ProcessResult check = run(arguments);
  std::string notes;
  for (const std::string& note : server.notes) {
    notes += note + "\n";
  }
  EXPECT_EQ(check.status, 3) << "a line stops the run, so how it ends cannot be told\n" << check.out;
  EXPECT_TRUE(check.out.starts_with(withLineEnds(notes))) << check.out;
  EXPECT_NE(check.out.find(withLineEnds("verdict: cannot tell: the database needs the update, but a script "
                                        "line would stop the run (see the notes)\n")),
            std::string::npos)
      << check.out;

  const clitest::ProcessResult real = run(server.arguments);
  EXPECT_EQ(real.status, 3) << real.out << real.err;
  EXPECT_EQ(real.err, withLineEnds("Incorrect token followed by \":\"\n"));
  // The records in log.txt: each the line, " - " and the error; the errors in the order of the notes.
  const std::string records = log("log.txt");
  std::size_t at = 0;
  for (const std::string& error : server.failed) {
    const std::size_t found = records.find(error, at);
    EXPECT_NE(found, std::string::npos) << error << "\n" << records;
    at = found == std::string::npos ? at : found + 1;
  }
  const int rows = server.local ? product().count(std::string("select * from ") + kLocalItems)
                                : state("pop11").count(std::string("select * from ") + kItems);
  EXPECT_EQ(rows, server.rowsCommitted);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CliTargetsOnEachServer, testing::ValuesIn(checkedScripts()),
                         [](const testing::TestParamInfo<CheckedScript>& info) { return info.param.server; });

class CliTargetsReport : public CliTargets {
 protected:
  // A current (MS), a failing (SP) and a refused (AC) target, listed in targets.txt; returns the
  // arguments that give them and a report.
  std::vector<std::string> threeOutcomes() {
    resetState("pop84", 3400);
    resetState("pop11", 3300);
    script("insert_KRU_p.sql", item(1) + "\n" + item(1) + "\nupdate " + kItems + " set id = id\n");
    script("insert_option_KRU_p.sql", item(2) + "\n");
    writeFile(work() / "targets.txt", "ms;127.0.0.1\nsp;127.0.0.1\nac;127.0.0.1\n");
    return {"--targets", "targets.txt", "--report", "report.json"};
  }
};

// The report of a check over a current, a failing and a refused target: each target's verdict, its exit
// status and the script's notes.
TEST_F(CliTargetsReport, OfACheckGivesEachTargetsVerdictAndNotes) {
  std::vector<std::string> arguments = threeOutcomes();
  arguments.insert(arguments.end(), {"--check"});
  const clitest::ProcessResult r = run(arguments);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const Json report = readReport(work() / "report.json", "check", 2);
  EXPECT_EQ(reportedNames(report), (std::vector<std::string>{"MS - 84", "SP - 11", "AC - 68"}));
  EXPECT_EQ(reportedTarget(report, "MS - 84").value("outcome", ""), "current");
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "needs-update");
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("exitStatus", -1), 10);
  const Json notes = reportedTarget(report, "SP - 11")["notes"];
  ASSERT_EQ(notes.size(), 1U) << notes;
  EXPECT_EQ(notes[0].value("script", ""), "insert_KRU_p.sql");
  EXPECT_EQ(notes[0].value("line", 0), 3);
  EXPECT_EQ(notes[0].value("kind", ""), "warning");
  EXPECT_FALSE(notes[0].value("notProvable", true));
  EXPECT_EQ(reportedTarget(report, "AC - 68").value("outcome", ""), "refused");
  EXPECT_EQ(reportedTarget(report, "AC - 68").value("message", ""), "Erro ao conectar com o banco de dados");
}

// The report of a rehearsal: the failing target would not stamp, and its logs are the rehearsal's.
TEST_F(CliTargetsReport, OfARehearsalSaysWhatTheRunWouldDo) {
  std::vector<std::string> arguments = threeOutcomes();
  arguments.insert(arguments.end(), {"--rehearse"});
  const clitest::ProcessResult r = run(arguments);
  EXPECT_EQ(r.status, 22) << r.out << r.err;
  const Json report = readReport(work() / "report.json", "rehearse", 22);
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "would-not-stamp");
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("stamped", true), false);
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("logFolder", ""), "rehearsal/pop11/");
}

// The report of a run: the current target's message, and the failing one's passes, failures and logs,
// whose texts are the log's.
TEST_F(CliTargetsReport, OfARunGivesEachTargetsOutcomePassesAndFailures) {
  const clitest::ProcessResult r = run(threeOutcomes());
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const Json report = readReport(work() / "report.json", "run", 2);
  EXPECT_FALSE(fs::exists(work() / "report.json.tmp"));
  const Json current = reportedTarget(report, "MS - 84");
  EXPECT_EQ(current.value("outcome", ""), "current");
  EXPECT_EQ(current.value("exitStatus", -1), 0);
  EXPECT_EQ(current.value("message", ""), "KRU encontra-se raduzizodo!");
  EXPECT_TRUE(current["error"].is_null());
  const Json failed = reportedTarget(report, "SP - 11");
  EXPECT_EQ(failed.value("outcome", ""), "not-stamped");
  EXPECT_EQ(failed.value("exitStatus", -1), 1);
  EXPECT_EQ(failed.value("stamped", true), false);
  EXPECT_EQ(failed.value("database", ""), "pop11");
  EXPECT_EQ(failed.value("server", ""), "127.0.0.1");
  EXPECT_EQ(failed.value("logFolder", ""), "pop11/");
  EXPECT_EQ(failed.value("message", ""), "Nao foi possivel raduzizor a versao corretamente!!!");
  EXPECT_TRUE(failed["notes"].empty()) << "a real run reads the scripts only as it runs them";
  ASSERT_EQ(failed["passes"].size(), 2U) << failed;
  const Json& first = failed["passes"][0];
  EXPECT_EQ(first.value("script", ""), "insert_KRU_p.sql");
  EXPECT_EQ(first.value("log", ""), "pop11/log.txt");
  EXPECT_EQ(first.value("counted", false), true);
  EXPECT_EQ(first.value("statements", 0), 3);
  EXPECT_EQ(first.value("skipped", -1), 0);
  ASSERT_EQ(first["failures"].size(), 1U);
  EXPECT_EQ(first["failures"][0].value("line", 0), 2);
  EXPECT_EQ(first["failures"][0].value("statement", ""), item(1));
  const std::string logged = log("pop11/log.txt");
  EXPECT_EQ(logged, item(1) + " - " + first["failures"][0].value("error", "") + "\r\n")
      << "the report's texts are the log's";
  EXPECT_EQ(failed["passes"][1].value("counted", true), false);
  EXPECT_EQ(failed["passes"][1].value("log", ""), "pop11/logO.txt");
}

// The retry file lists the two targets that did not succeed, each after a comment saying how it ended,
// and a command over it runs exactly those and lists them again.
TEST_F(CliTargetsReport, RetryFileListsTheTargetsThatDidNotSucceedAndRunsExactlyThem) {
  std::vector<std::string> arguments = threeOutcomes();
  arguments.insert(arguments.end(), {"--retry-file", "retry.txt"});
  clitest::ProcessResult r = run(arguments);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const std::string retry = log("retry.txt");
  EXPECT_EQ(retry,
            "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n"
            "# SP - 11 (pop11 on 127.0.0.1): not stamped, exit status 1\r\n"
            "\"SP - 11\";127.0.0.1\r\n"
            "# AC - 68 (pop68 on 127.0.0.1): refused, exit status 2\r\n"
            "\"AC - 68\";127.0.0.1\r\n");

  resetState("pop11", 3300);
  r = run({"--targets", "retry.txt", "--report", "again.json", "--retry-file", "retry2.txt"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const Json report = readReport(work() / "again.json", "run", 2);
  EXPECT_EQ(reportedNames(report), (std::vector<std::string>{"SP - 11", "AC - 68"}));
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "not-stamped");
  EXPECT_EQ(log("retry2.txt"), retry);
}

// With every target succeeded, only the retry file's header is left.
TEST_F(CliTargetsReport, RetryFileOfTargetsThatAllSucceededHoldsOnlyItsHeader) {
  threeOutcomes();
  writeFile(work() / "retry.txt", "\"SP - 11\";127.0.0.1\r\n");
  const clitest::ProcessResult r =
      run({"--uf", "ms", "--uf", "rn", "--server", "127.0.0.1", "--retry-file", "retry.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(log("retry.txt"),
            "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n");
}

// A target that an error ended, and --local: the report is written all the same, with the error.
TEST_F(CliTargets, ReportOfAnErrorEndedLocalRun) {
  resetLocal(3300);
  script("insert_KRU.sql",
         localItem(kLocalItems, 1) + "\r\ninsert into " + kLocalItems + " (ID) values (12:30)\r\n");
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", "");

  const clitest::ProcessResult r = run({"--local", "--report", "report.json"});

  EXPECT_EQ(r.status, 3) << r.out << r.err;
  const Json report = readReport(work() / "report.json", "run", 3);
  const Json local = reportedTarget(report, "Local");
  EXPECT_EQ(local.value("outcome", ""), "error");
  EXPECT_EQ(local.value("exitStatus", -1), 3);
  EXPECT_EQ(local.value("error", Json()).get<std::string>(), "Incorrect token followed by \":\"");
  EXPECT_EQ(local.value("database", ""), "KRUWEB_PADRAO.DAT, PELLOCAL.DAT");
  EXPECT_EQ(local.value("logFolder", ""), "./");
  ASSERT_EQ(local["passes"].size(), 1U);
  EXPECT_EQ(local["passes"][0].value("statements", 0), 1);
  EXPECT_EQ(product().count(std::string("select * from ") + kLocalItems), 1);
}

// --canary 1: the first target fails, so the second is not started, and is reported skipped everywhere.
TEST_F(CliTargets, CanaryThatFailsLeavesTheOthersUntouched) {
  resetState("pop11", 3300);
  resetState("pop84", 3300);
  script("insert_KRU_p.sql", item(1) + "\n" + item(1) + "\n");
  script("insert_option_KRU_p.sql", "");

  const clitest::ProcessResult r =
      run({"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1", "--canary", "1", "--jobs", "2", "--report",
           "report.json", "--retry-file", "retry.txt"});

  EXPECT_EQ(r.status, 1) << "the canary's own status\n" << r.out << r.err;
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0);
  EXPECT_FALSE(fs::exists(work() / "pop84"));
  EXPECT_NE(r.out.find(withLineEnds("== MS - 84: pop84 on 127.0.0.1 ==\nskipped: not every canary target "
                                    "succeeded\n")),
            std::string::npos)
      << r.out;
  EXPECT_NE(log("summary.csv").find("\r\nMS - 84,pop84,127.0.0.1,skipped,0,0,0,,"), std::string::npos)
      << log("summary.csv");
  const Json report = readReport(work() / "report.json", "run", 1);
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "not-stamped");
  EXPECT_EQ(reportedTarget(report, "MS - 84").value("outcome", ""), "skipped");
  EXPECT_TRUE(reportedTarget(report, "MS - 84")["passes"].empty());
  EXPECT_NE(log("retry.txt")
                .find("# MS - 84 (pop84 on 127.0.0.1): skipped (not every canary target succeeded), exit "
                      "status 2\r\n\"MS - 84\";127.0.0.1\r\n"),
            std::string::npos)
      << log("retry.txt");

  // When the canary succeeds, the others run.
  resetState("pop11", 3300);
  script("insert_KRU_p.sql", item(1) + "\n");
  const clitest::ProcessResult both =
      run({"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1", "--canary", "1"});
  EXPECT_EQ(both.status, 0) << both.out << both.err;
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3400"), 1);
}

// A target is changed when a line of its run was kept or its stamp written: a failed line is no change,
// nor is a rehearsal's or a check's work; a database named twice counts under each name. The terminal's
// last line counts them, and a second run of what is stamped changes nothing.
TEST_F(CliTargets, ChangedSaysWhichDatabasesARunChanged) {
  resetState("pop11", 3300);
  resetState("pop84", 3300);
  resetState("pop", 3300, false);
  state("pop11").exec(std::string("insert into ") + kItems + " values (2)");
  script("insert_KRU_p.sql", item(1) + "\n" + item(2) + "\n");
  script("insert_option_KRU_p.sql", "");
  const std::vector<std::string> fleet{"--uf", "sp", "--uf",     "ms",        "--uf",     "rn",
                                       "--uf", "",   "--server", "127.0.0.1", "--report", "report.json"};
  const auto changedOf = [](const Json& report) {
    std::map<std::string, bool> changed;
    for (const Json& target : report.value("targets", Json::array())) {
      changed[target.value("target", "")] = target.value("changed", true);
    }
    return changed;
  };
  const auto lastLine = [](const std::string& out) {
    const std::size_t end = out.rfind(clitest::kLineEnd);
    const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
  };

  for (const char* mode : {"--check", "--rehearse"}) {
    std::vector<std::string> arguments = fleet;
    arguments.push_back(mode);
    const clitest::ProcessResult r = run(arguments);
    const Json report = readReport(work() / "report.json", mode + 2, r.status);
    EXPECT_EQ(report.value("changed", -1), 0) << mode << " keeps nothing\n" << r.out;
    EXPECT_EQ(lastLine(r.out), "0 of 4 databases changed") << mode;
  }

  clitest::ProcessResult r = run(fleet);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  Json report = readReport(work() / "report.json", "run", 1);
  EXPECT_EQ(changedOf(report), (std::map<std::string, bool>{
                                   {"SP - 11", true}, {"MS - 84", true}, {"RN - 84", true}, {"", false}}))
      << "SP - 11 kept its first line though it did not stamp; pop ran only failing lines";
  EXPECT_EQ(report.value("changed", -1), 3);
  EXPECT_EQ(lastLine(r.out), "3 of 4 databases changed") << r.out;

  r = run({"--uf", "ms", "--uf", "rn", "--server", "127.0.0.1", "--report", "report.json"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  report = readReport(work() / "report.json", "run", 0);
  EXPECT_EQ(report.value("changed", -1), 0) << "already at 3.4";
  EXPECT_EQ(lastLine(r.out), "0 of 2 databases changed") << r.out;

  resetState("pop11", 3300);
  r = run({"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--report", "report.json"});
  report = readReport(work() / "report.json", "run", 0);
  EXPECT_EQ(changedOf(report), (std::map<std::string, bool>{{"SP - 11", true}})) << "one target's run";
  r = run({"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--report", "report.json"});
  report = readReport(work() / "report.json", "run", 0);
  EXPECT_EQ(changedOf(report), (std::map<std::string, bool>{{"SP - 11", false}})) << "and its second";
}

// While the run goes the report holds the state of its moment, whole: the first target waits for a
// lock the test holds, the second its turn. Killed then, the program leaves that state in the file.
TEST_F(CliTargets, AReportReadWhileTheRunGoesIsWholeAndTrue) {
  resetState("pop11", 3300);
  resetState("pop84", 3300);
  const std::string lock = "select pg_advisory_lock(20261218, 36)";
  script("insert_KRU_p.sql", item(1) + "\n" + lock + "\n" + item(2) + "\n");
  script("insert_option_KRU_p.sql", "");
  TestDatabase holder = state("pop11");
  ASSERT_EQ(holder.count(lock), 1);

  Json seen;
  const clitest::ProcessResult r = clitest::runConnectedProgramKilledWhen(
      clitest::utf8(program()),
      {"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1", "--report", "report.json"}, clitest::utf8(work()),
      environment_, [&] {
        if (state("pop11").count("select * from pg_stat_activity where wait_event_type = 'Lock' and query "
                                 "like '%pg_advisory_lock(20261218%'") == 0) {
          return false;
        }
        seen = Json::parse(readFile(work() / "report.json"));
        return true;
      });
  holder.count("select pg_advisory_unlock(20261218, 36)");

  EXPECT_EQ(r.status, clitest::kKilledStatus) << r.out << r.err;
  EXPECT_EQ(seen.value("finished", true), false) << seen;
  EXPECT_TRUE(seen["exitStatus"].is_null());
  const Json running = reportedTarget(seen, "SP - 11");
  EXPECT_EQ(running.value("outcome", ""), "running");
  EXPECT_TRUE(running["exitStatus"].is_null());
  for (const Json& pass : running["passes"]) {
    EXPECT_LE(pass.value("statements", 9), 1) << "only the line before the lock has run";
  }
  EXPECT_EQ(reportedTarget(seen, "MS - 84").value("outcome", ""), "waiting");
  EXPECT_EQ(Json::parse(readFile(work() / "report.json")), seen) << "the last whole state";
  EXPECT_FALSE(fs::exists(work() / "report.json.tmp"));
  // The line after the lock may have been sent ahead and run once the lock went; the one before it ran.
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems + " where id = 1"), 1);
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0);
}

// On Firebird the rehearsal names the line that uses a table an earlier line creates: here it fails, as
// the table is made only at a commit, though the real run would run it.
TEST_F(CliTargets, RehearsalNamesWhatItCannotProve) {
  resetLocal(3300);
  product().tryExec("drop table CLI_TARGETS_NEW");
  script("insert_KRU.sql",
         "create table CLI_TARGETS_NEW (ID integer)\r\ninsert into CLI_TARGETS_NEW (ID) values (1)\r\n");
  script("insert_option_KRU.sql", "");
  script("insert_PEL.sql", "");

  const clitest::ProcessResult r = run({"--local", "--rehearse", "--report", "report.json"});

  EXPECT_EQ(r.status, 21) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with(withLineEnds(
      "insert_KRU.sql line 2: not provable: it uses CLI_TARGETS_NEW, which insert_KRU.sql line 1 creates; "
      "Firebird's DDL takes effect at its commit, which a rehearsal never reaches, so it may fail here "
      "though "
      "the real run runs it\n" +
      std::string(kFailurePrefix))))
      << r.out;
  EXPECT_TRUE(r.out.ends_with(withLineEnds("2 lines rehearsed, 1 would fail, 1 not provable\n"))) << r.out;
  const Json report = readReport(work() / "report.json", "rehearse", 21);
  const Json notes = reportedTarget(report, "Local")["notes"];
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_EQ(notes[0].value("line", 0), 2);
  EXPECT_EQ(notes[0].value("kind", ""), "warning")
      << "a reader of the report that knows no more sees a warning";
  EXPECT_TRUE(notes[0].value("notProvable", false));
  EXPECT_TRUE(notes[0].value("text", "").starts_with("not provable: it uses CLI_TARGETS_NEW")) << notes[0];
  EXPECT_EQ(product().count("select * from rdb$relations where rdb$relation_name = 'CLI_TARGETS_NEW'"), 0);
}

// The report gives the status the command returns, also when the retry file cannot be written; a report
// that cannot be written is named on stderr.
TEST_F(CliTargets, TheReportGivesTheStatusTheCommandReturns) {
  resetState("pop11", 3400);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", "");
  const std::string missing = clitest::utf8(work() / "missing" / "again.txt");
  const std::vector<std::string> check{"--check", "--estadual", "--uf", "sp", "--server", "127.0.0.1"};

  std::vector<std::string> arguments = check;
  arguments.insert(arguments.end(), {"--retry-file", missing, "--report", "report.json"});
  clitest::ProcessResult r = run(arguments);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(r.err.starts_with("raduzizokru-cli: --retry-file " + missing + " cannot be written: "))
      << r.err;
  const Json report = readReport(work() / "report.json", "check", 3);
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "current");
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("exitStatus", -1), 0);

  arguments = check;
  arguments.insert(arguments.end(), {"--retry-file", "again.txt", "--report", missing});
  r = run(arguments);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(r.err.starts_with("raduzizokru-cli: --report " + missing + " cannot be written: ")) << r.err;
  EXPECT_EQ(log("again.txt"),
            "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n");
}

#ifndef _WIN32  // a device that is always full and a descriptor closed by a shell are Linux tests
// Standard output that fails at its first write, the script notes: no target starts, and every one is in
// the report and the retry file as skipped, saying why; for several targets, one target's check and its
// rehearsal, on a full device and on a closed stdout.
TEST_F(CliTargets, OutputThatFailsAtOnceLeavesEveryTargetSkippedInTheReportAndRetryFile) {
  resetState("pop11", 3300);
  resetState("pop84", 3300);
  script("insert_KRU_p.sql", item(1) + "\nupdate " + kItems + " set id = id\n");
  script("insert_option_KRU_p.sql", "");
  const std::vector<std::string> files{"--server", "127.0.0.1", "--retry-file",
                                       "ry.txt",   "--report",  "ry.json"};
  const std::string full = "cannot write to standard output: No space left on device";
  const std::string closed = "cannot write to standard output: Bad file descriptor";
  const struct {
    std::vector<std::string> arguments;
    bool closeStdout;
    std::string mode;
    int targetStatus;
    std::vector<std::string> targets;
    std::string reason;
  } cases[] = {
      {{"--check", "--uf", "sp", "--uf", "ms"}, false, "check", 2, {"SP - 11", "MS - 84"}, full},
      {{"--check", "--uf", "sp", "--uf", "ms"}, true, "check", 2, {"SP - 11", "MS - 84"}, closed},
      {{"--check", "--estadual", "--uf", "sp"}, false, "check", 2, {"SP - 11"}, full},
      {{"--rehearse", "--estadual", "--uf", "sp"}, false, "rehearse", 22, {"SP - 11"}, full},
      {{"--rehearse", "--estadual", "--uf", "sp"}, true, "rehearse", 22, {"SP - 11"}, closed},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), files.begin(), files.end());
    clitest::ProcessResult r;
    if (c.closeStdout) {
      arguments.insert(arguments.begin(), {"-c", "exec \"$0\" \"$@\" >&-", clitest::utf8(program())});
      r = clitest::runProcess("/bin/bash", arguments, clitest::utf8(work()), environment_);
    } else {
      r = clitest::runProcess(clitest::utf8(program()), arguments, clitest::utf8(work()), environment_, false,
                              clitest::kFullDevice);
    }
    const std::string label = c.arguments.front() + (c.closeStdout ? " >&-" : " > /dev/full") + " " +
                              std::to_string(c.targets.size());
    EXPECT_EQ(r.status, 3) << label << "\n" << r.err;
    EXPECT_EQ(r.err, "raduzizokru-cli: " + c.reason + "; no target was started\n") << label;
    const Json report = readReport(work() / "ry.json", c.mode, 3);
    EXPECT_EQ(reportedNames(report), c.targets) << label;
    std::string retry =
        "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n";
    for (const std::string& name : c.targets) {
      const Json target = reportedTarget(report, name);
      EXPECT_EQ(target.value("outcome", ""), "skipped") << label << " " << name;
      EXPECT_EQ(target.value("exitStatus", -1), c.targetStatus) << label << " " << name;
      EXPECT_EQ(target.value("message", ""), "standard output could not be written") << label << " " << name;
      const std::string database = name == "SP - 11" ? "pop11" : "pop84";
      retry += "# " + name + " (" + database +
               " on 127.0.0.1): skipped (standard output could not be written), " + "exit status " +
               std::to_string(c.targetStatus) + "\r\n\"" + name + "\";127.0.0.1\r\n";
    }
    EXPECT_EQ(log("ry.txt"), retry) << label;
    EXPECT_FALSE(fs::exists(work() / "rehearsal")) << label;
  }
  for (const char* database : {"pop11", "pop84"}) {
    EXPECT_EQ(state(database).count(std::string("select * from ") + kItems), 0) << database;
    EXPECT_EQ(state(database).count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << database;
  }
}

// One target at a time: once a target's messages cannot be written, the next does not start.
TEST_F(CliTargets, OneJobStartsNoTargetAfterAFailedWrite) {
  resetState("pop11", 3300);
  resetState("pop84", 3300);
  script("insert_KRU_p.sql", item(1) + "\n");
  script("insert_option_KRU_p.sql", "");

  const clitest::ProcessResult r = clitest::runProcess(
      clitest::utf8(program()),
      {"--uf", "sp", "--uf", "ms", "--server", "127.0.0.1", "--jobs", "1", "--report", "report.json"},
      clitest::utf8(work()), environment_, false, clitest::kFullDevice);

  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("1 of 2 targets not started; the summary is in summary.csv"), r.err.npos) << r.err;
  EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3400"), 1);
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0);
  const Json report = readReport(work() / "report.json", "run", 3);
  EXPECT_EQ(reportedTarget(report, "SP - 11").value("outcome", ""), "stamped");
  EXPECT_EQ(reportedTarget(report, "MS - 84").value("outcome", ""), "skipped");
  EXPECT_EQ(reportedTarget(report, "MS - 84").value("message", ""), "standard output could not be written");
}

// A run whose stdout is closed (>&-) writes its messages nowhere: not into the first file or connection
// it opens in its place, a log among them; it fails as for stdout that cannot be written.
TEST_F(CliTargets, AClosedStandardOutputNeverWritesIntoALog) {
  resetState("pop11", 3300);
  const std::string bad = "insert into dbkru.cli_targets_nosuch (id) values (1)";
  script("insert_KRU_p.sql", item(1) + "\n" + bad + "\n");
  script("insert_option_KRU_p.sql", "");

  const clitest::ProcessResult r =
      clitest::runProcess("/bin/bash",
                          {"-c", "exec \"$0\" \"$@\" >&-", clitest::utf8(program()), "--estadual", "--uf",
                           "sp", "--server", "127.0.0.1", "--report", "report.json"},
                          clitest::utf8(work()), environment_);

  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(
      r.err,
      "raduzizokru-cli: cannot write to standard output: Bad file descriptor; the run went on to its end "
      "(not stamped) without showing its messages\n");
  EXPECT_TRUE(log("log.txt").starts_with(bad + " - SQL Error: ERROR:  relation ")) << log("log.txt");
  EXPECT_EQ(log("log.txt").find(kFailurePrefix), std::string::npos) << log("log.txt");
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 1);
}

#endif

}  // namespace
