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

// Messages that cannot be written (stdout on a full disk) do not cut the run: every statement runs,
// the failing one's record is in the log, the stamp rule holds, and the exit status says why.
TEST_F(CliTargets, MessagesThatCannotBeWrittenLeaveTheRunToItsEnd) {
  if (clitest::kFullDevice == nullptr) {
    GTEST_SKIP() << "this system has no device that is always full";
  }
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

#ifndef _WIN32
// Eight databases at once, their messages piped into `head -1`, which is gone after the first target's
// heading: no run is cut in the middle of its script (a long statement keeps the others in flight when
// the pipe closes); each database is complete and stamped, or untouched when its target never started.
TEST_F(CliTargets, APipeClosedEarlyCutsNoRun) {
  if (clitest::kFullDevice == nullptr) {
    GTEST_SKIP() << "a shell pipe is a Linux test";
  }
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
  // pop11 ends first; pop84 is still in its long statement then, the others longer still.
  script("insert_KRU_p.sql",
         item(1) + "\n" +
             "select pg_sleep(case current_database() when 'pop11' then 0 when 'pop84' then 2 else 4 end)\n" +
             item(2) + "\n");
  script("insert_option_KRU_p.sql", item(3) + "\n");
  for (const char* jobs : {"8", "2"}) {
    std::vector<std::string> arguments{"-c", "\"$0\" \"$@\" | head -1; echo \"status ${PIPESTATUS[0]}\"",
                                       clitest::utf8(program())};
    for (const auto& [uf, database] : targets) {
      resetState(database, 3300);
      arguments.insert(arguments.end(), {"--uf", uf});
    }
    arguments.insert(arguments.end(), {"--server", "127.0.0.1", "--jobs", jobs});

    const clitest::ProcessResult r =
        clitest::runProcess("/bin/bash", arguments, clitest::utf8(work()), environment_);

    EXPECT_EQ(r.out, "== SP - 11: pop11 on 127.0.0.1 ==\nstatus 3\n") << jobs << "\n" << r.err;
    EXPECT_TRUE(
        r.err.starts_with("raduzizokru-cli: cannot write to standard output: Broken pipe; the runs in "
                          "flight went on to their end, "))
        << jobs << "\n"
        << r.err;
    const std::string csv = log("summary.csv");
    int complete = 0;
    for (const auto& [uf, database] : targets) {
      const int items = state(database).count(std::string("select * from ") + kItems);
      const int stamped = state(database).count("select * from dbkru.tb_versao where nu_versao = 3400");
      EXPECT_TRUE((items == 3 && stamped == 1) || (items == 0 && stamped == 0))
          << jobs << " " << database << ": " << items << " rows, stamped " << stamped;
      complete += items == 3 ? 1 : 0;
      const bool started =
          csv.find("," + database + ",127.0.0.1,stamped,4,0,0," + database + "/,") != csv.npos;
      const bool notStarted = csv.find("," + database + ",127.0.0.1,not started,0,0,0,,") != csv.npos;
      EXPECT_TRUE(items == 3 ? started : notStarted) << database << "\n" << csv;
    }
    // A run that had taken its next target before the failed write was seen goes on with it too.
    const std::string notStarted = std::to_string(8 - complete) + " of 8 targets not started";
    EXPECT_NE(r.err.find(notStarted + "; the summary is in summary.csv"), r.err.npos) << r.err;
    if (std::string(jobs) == "8") {
      EXPECT_EQ(complete, 8) << csv;
    } else {
      EXPECT_LE(complete, 4) << "two runs in flight, each may have taken one more\n" << csv;
    }
  }
}
#endif

}  // namespace
