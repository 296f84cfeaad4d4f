// raduzizokru-cli's check, rehearsal and several targets against the real servers, installed as an
// operator installs it (a folder of its own with the scripts and, on Windows, the client DLLs) and run
// in a separate working folder. The state databases: pop84 ("MS - 84" and "RN - 84") and pop11
// ("SP - 11") with a version table, pop (the empty entry) without one; every other state's database
// does not exist on the test server. Messages end in kLineEnd; logs and summary.csv are the same bytes on
// every platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliInstallation.h"
#include "tests/cli/CliProcess.h"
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
TestDatabase product() {
  return TestDatabase(TestDatabase::Server::Firebird, enginetest::kProductAttachName);
}
TestDatabase pel() {
  return TestDatabase(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
}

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

// Sessions on a state database besides the one asking. A backend may take a moment to go after its
// client has; a session that stays is what counts.
int otherSessions(const std::string& database) {
  int sessions = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    sessions = state(database).count("select * from pg_stat_activity where datname = '" + database +
                                     "' and pid <> pg_backend_pid()");
    if (sessions == 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return sessions;
}

class CliTargets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::loadClientLibraries(); }

  void SetUp() override {
    enginetest::clearPostgreSqlEnvironment();
    root_ = fs::temp_directory_path() /
            (std::string("cli_targets_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
             "_" + std::to_string(::getpid()));
    clitest::freshInstallation(root_, program(), work());
    environment_ = clitest::testPasswordEnvironment();
  }

  void TearDown() override {
    fs::remove_all(root_);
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

  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }
  fs::path program() const { return bin() / fs::path(RADUZIZO_CLI_PATH).filename(); }

  // A state database with its version table at `version` (none: no version table) and, when `items`,
  // the scripts' table, empty.
  void resetState(const std::string& name, std::optional<int> version, bool items = true) {
    if (stateVersions_.count(name) == 0) {
      stateVersions_[name] = std::make_unique<enginetest::KeptVersionTable>(TestDatabase::Server::PostgreSql,
                                                                            name, "dbkru.tb_versao");
    }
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

  void script(const std::string& name, const std::string& text) const { writeFile(bin() / name, text); }

  clitest::ProcessResult run(const std::vector<std::string>& arguments) const {
    return clitest::runProcess(clitest::utf8(program()), arguments, clitest::utf8(work()), environment_);
  }

  std::string log(const std::string& name) const { return readFile(work() / name); }

  fs::path root_;
  std::map<std::string, std::string> environment_;
  std::map<std::string, std::unique_ptr<enginetest::KeptVersionTable>> stateVersions_;
  std::optional<enginetest::KeptVersionTable> localVersion_;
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
    EXPECT_TRUE(rehearsal.out.ends_with(withLineEnds(kNotStamped))) << label << "\n" << rehearsal.out;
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
    EXPECT_EQ(real.out, rehearsal.out) << label;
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
  EXPECT_EQ(r.out, withLineEnds(kStamped));
  EXPECT_EQ(state("pop11").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop11").count(std::string("select * from ") + kItems), 0);

  state("pop11").exec("delete from dbkru.tb_versao");
  r = run(arguments);
  EXPECT_EQ(r.status, 21);
  EXPECT_EQ(r.out, withLineEnds("Ocorreu um erro raduzizor a versao: dbkru.TB_VERSAO has no row to stamp\n"));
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
  EXPECT_EQ(r.out,
            withLineEnds("insert_option_KRU_p.sql line 3 cannot be rehearsed (COMMIT): it would end or "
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
  EXPECT_EQ(rehearsal.out, messages);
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
  EXPECT_EQ(filesUnder(work()), std::vector<std::string>{"summary.csv"});
  const std::string csv = log("summary.csv");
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
                                      "rehearsal/pop84/log.txt", "rehearsal/pop84/logO.txt", "summary.csv"}));
  const std::string csv = log("summary.csv");
  EXPECT_NE(csv.find("\r\nSP - 11,pop11,127.0.0.1,would not stamp,2,1,1,rehearsal/pop11/,"), csv.npos) << csv;
  EXPECT_NE(csv.find("\r\nMS - 84,pop84,127.0.0.1,would stamp,2,0,0,rehearsal/pop84/,"), csv.npos) << csv;
  EXPECT_EQ(state("pop84").count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
  EXPECT_EQ(state("pop84").count(std::string("select * from ") + kItems), 0);
}

}  // namespace
