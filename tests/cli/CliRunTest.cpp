#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/TZConnection.h"
#include "engine/ConnectionProfiles.h"
#include "engine/ErrorText.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";

using enginetest::TestDatabase;

TestDatabase product() {
  return TestDatabase(TestDatabase::Server::Firebird, enginetest::kProductAttachName);
}
TestDatabase pel() {
  return TestDatabase(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
}
TestDatabase pop11() {
  return TestDatabase(TestDatabase::Server::PostgreSql, "pop11");
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Each test gets a copy of raduzizokru-cli in a folder of its own with the scripts beside it (the tool
// reads them from its own executable's folder, symbolic links resolved), a separate working folder for
// the logs, and the version tables and test tables in their starting state: version 3300, no rows.
class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    enginetest::clearPostgreSqlEnvironment();
    root_ = fs::temp_directory_path() / ("cli_run_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(bin());
    fs::create_directories(work());
    fs::copy_file(RADUZIZO_CLI_PATH, bin() / "raduzizokru-cli");
    fs::permissions(bin() / "raduzizokru-cli", fs::perms::owner_all);
    environment_ = {{"KRU_LOCAL_PASSWORD", testsupport::localPassword()},
                    {"KRU_STATE_PASSWORD", testsupport::statePassword()}};
  }
  void TearDown() override {
    fs::remove_all(root_);
    // The tests' own tables go; the version tables are put back as they were when the fixture is gone.
    if (localVersion_) {
      product().tryExec("drop table CLI_RUN_T");
      pel().tryExec("drop table CLI_RUN_PEL");
    }
    if (stateVersion_) {
      pop11().tryExec("drop table if exists dbkru.cli_run_t");
    }
  }

  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }

  void resetLocalDatabases() {
    if (!localVersion_) {
      localVersion_.emplace(TestDatabase::Server::Firebird, enginetest::kProductAttachName, "TB_VERSAO");
    }
    TestDatabase kru = product();
    kru.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    kru.exec("insert into TB_VERSAO (NU_VERSAO, NU_VERSAO_BANCO) values (3300, '3.3')");
    kru.exec("recreate table CLI_RUN_T (ID integer not null primary key)");
    pel().exec("recreate table CLI_RUN_PEL (ID integer not null primary key)");
  }
  void resetPop11() {
    if (!stateVersion_) {
      stateVersion_.emplace(TestDatabase::Server::PostgreSql, "pop11", "dbkru.tb_versao");
    }
    TestDatabase state = pop11();
    state.exec("create schema if not exists dbkru");
    state.exec("drop table if exists dbkru.tb_versao");
    state.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
    state.exec("insert into dbkru.tb_versao (nu_versao, nu_versao_banco) values (3300, '3.3')");
    state.exec("drop table if exists dbkru.cli_run_t");
    state.exec("create table dbkru.cli_run_t (id integer primary key)");
  }

  void script(const std::string& name, const std::string& text) const { writeFile(bin() / name, text); }
  void localScripts() const {
    script("insert_KRU.sql",
           "insert into CLI_RUN_T (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (2)\r\n");
    script("insert_option_KRU.sql", "insert into CLI_RUN_T (ID) values (3)\r\n");
    script("insert_PEL.sql", "insert into CLI_RUN_PEL (ID) values (1)\r\n");
  }

  clitest::ProcessResult run(const std::vector<std::string>& arguments, bool stderrOnTerminal = false) const {
    return clitest::runProcess((bin() / "raduzizokru-cli").string(), arguments, work().string(), environment_,
                               stderrOnTerminal);
  }

  bool logExists(const char* name) const { return fs::exists(work() / name); }
  std::string log(const char* name) const { return readFile(work() / name); }

  fs::path root_;
  std::map<std::string, std::string> environment_;
  std::optional<enginetest::KeptVersionTable> localVersion_;
  std::optional<enginetest::KeptVersionTable> stateVersion_;
};

TEST_F(CliRun, LocalRunStampsWhenOnlyTheOptionPassFails) {
  resetLocalDatabases();
  localScripts();
  script("insert_option_KRU.sql",
         "insert into CLI_RUN_T (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (3)\r\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kStamped);
  EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3400 and NU_VERSAO_BANCO = '3.4'"), 1);
  EXPECT_EQ(product().count("select * from TB_VERSAO"), 1);
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 3);
  EXPECT_EQ(pel().count("select * from CLI_RUN_PEL where ID = 1"), 1);
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_EQ(log("logPEL.txt"), "");
  const std::string options = log("logO.txt");
  EXPECT_TRUE(options.starts_with("insert into CLI_RUN_T (ID) values (1) - SQL Error: ")) << options;
  EXPECT_NE(options.find("violation of PRIMARY or UNIQUE KEY"), options.npos) << options;
  EXPECT_FALSE(fs::exists(bin() / "log.txt")) << "logs belong in the working directory";
}

TEST_F(CliRun, AlreadyCurrentDatabaseRunsNoScript) {
  resetLocalDatabases();
  product().exec("update TB_VERSAO set NU_VERSAO = 3400");
  localScripts();

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "KRU encontra-se raduzizodo!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 0);
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(CliRun, CountedFailureShowsItsMessageAndLeavesTheVersion) {
  resetLocalDatabases();
  localScripts();
  script("insert_KRU.sql",
         "insert into CLI_RUN_NOSUCH (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (2)\r\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("Ocorreu um erro ao incluir registro: SQL Error: ")) << r.out;
  EXPECT_NE(r.out.find("Table unknown"), r.out.npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nNao foi possivel raduzizor a versao corretamente!!!\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
  EXPECT_EQ(product().count("select * from CLI_RUN_T where ID in (2, 3)"), 2);
  EXPECT_TRUE(log("log.txt").starts_with("insert into CLI_RUN_NOSUCH (ID) values (1) - SQL Error: "));
}

TEST_F(CliRun, StateLevelRunOnPop11) {
  resetPop11();
  script("insert_KRU_p.sql", "insert into dbkru.cli_run_t (id) values (1)\n");
  script("insert_option_KRU_p.sql", "insert into dbkru.cli_run_t (id) values (2)\n");

  const clitest::ProcessResult r = run({"--estadual", "--uf", "sp", "--server", "127.0.0.1"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kStamped);
  EXPECT_EQ(r.err, "");
  TestDatabase state = pop11();
  EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3400 and nu_versao_banco = '3.4'"),
            1);
  EXPECT_EQ(state.count("select * from dbkru.cli_run_t"), 2);
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_EQ(log("logO.txt"), "");
  EXPECT_FALSE(logExists("logPEL.txt"));
}

TEST_F(CliRun, MissingScriptEndsTheRunWithTheErrorBoxText) {
  resetLocalDatabases();
  localScripts();
  fs::remove(bin() / "insert_option_KRU.sql");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "File not found.\n");
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 2) << "pass 1 stays committed";
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_FALSE(logExists("logO.txt"));
}

TEST_F(CliRun, ProgressOnATerminalOrOnRequest) {
  localScripts();
  for (const bool onTerminal : {true, false}) {
    resetLocalDatabases();
    const clitest::ProcessResult r = onTerminal ? run({"--local"}, true) : run({"--local", "--progress"});
    EXPECT_EQ(r.status, 0) << onTerminal;
    EXPECT_EQ(r.out, kStamped) << onTerminal;
    for (const char* summary : {"pass 1 product inserts: 2 statements run, 0 failed, log log.txt",
                                "pass 2 product options: 1 statements run, 0 failed, log logO.txt",
                                "pass 3 PEL inserts: 1 statements run, 0 failed, log logPEL.txt"}) {
      EXPECT_NE(r.err.find(summary), r.err.npos) << onTerminal << "\n" << r.err;
    }
  }
}

// The client library's own reason for refusing the product connection with `password`, as the engine
// receives it.
std::string refusalReason(bool local, const std::string& password) {
  db::TZConnection connection;
  if (local) {
    engine::applyLocalProductProfile(connection, password);
  } else {
    engine::applyStateProfile(connection, "SP - 11", "127.0.0.1", password);
  }
  return engine::errorTextOf([&] { connection.Connect(); }).value_or("(connected)");
}

TEST_F(CliRun, VerboseTellsWhyAConnectFailedUnlessTheReasonHoldsThePassword) {
  resetPop11();
  struct Server {
    bool local;
    std::vector<std::string> arguments;
    const char* variable;
    const char* reason;
  };
  const Server servers[] = {
      {true, {"--local"}, "KRU_LOCAL_PASSWORD", "Your user name and password are not defined"},
      {false,
       {"--estadual", "--uf", "SP - 11", "--server", "127.0.0.1"},
       "KRU_STATE_PASSWORD",
       "password authentication failed for user \"kruweb\""},
  };
  for (const Server& server : servers) {
    // A password that the reason does not hold, and one that any reason holds.
    for (const std::string wrong : {"wrong pw", "o"}) {
      environment_[server.variable] = wrong;
      std::vector<std::string> verbose = server.arguments;
      verbose.push_back("--verbose");
      const std::string reason = refusalReason(server.local, wrong);
      ASSERT_NE(reason.find(server.reason), reason.npos) << reason;
      const bool holdsPassword = reason.find(wrong) != reason.npos;
      ASSERT_EQ(holdsPassword, wrong == "o") << reason;

      const clitest::ProcessResult quiet = run(server.arguments);
      EXPECT_EQ(quiet.status, 2);
      EXPECT_EQ(quiet.out, "Erro ao conectar com o banco de dados\n");
      EXPECT_EQ(quiet.err, "");

      const clitest::ProcessResult r = run(verbose);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "Erro ao conectar com o banco de dados\n");
      if (holdsPassword) {
        EXPECT_EQ(r.err,
                  "raduzizokru-cli: connect failed; the client library's reason is not shown, as it contains "
                  "a password\n");
      } else {
        const std::string shown = "raduzizokru-cli: connect failed: " + reason;
        EXPECT_EQ(r.err, shown.ends_with('\n') ? shown : shown + '\n');
      }
    }
    environment_ = {{"KRU_LOCAL_PASSWORD", testsupport::localPassword()},
                    {"KRU_STATE_PASSWORD", testsupport::statePassword()}};
  }
}

TEST_F(CliRun, ProgressLineAfterAFailureCountsThatFailure) {
  resetLocalDatabases();
  localScripts();
  script("insert_KRU.sql",
         "insert into CLI_RUN_NOSUCH (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (2)\r\n");

  const clitest::ProcessResult r = run({"--local", "--progress"});

  EXPECT_EQ(r.status, 1);
  // Off a terminal a line is drawn after a carriage return and wiped with blanks.
  std::vector<std::string> drawn;
  std::istringstream segments(r.err);
  for (std::string segment; std::getline(segments, segment, '\r');) {
    if (segment.starts_with("pass 1 product inserts (insert_KRU.sql): ")) {
      drawn.push_back(segment);
    }
  }
  ASSERT_GE(drawn.size(), 2U) << r.err;
  EXPECT_TRUE(drawn[0].starts_with("pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, "))
      << drawn[0];
  EXPECT_TRUE(drawn[1].starts_with("pass 1 product inserts (insert_KRU.sql): 1 statements, 1 failed, "))
      << "the line drawn again after the failure's message: " << drawn[1];
  EXPECT_NE(r.err.find("pass 1 product inserts: 2 statements run, 1 failed, log log.txt\n"), r.err.npos)
      << r.err;
}

// The README's quoting rule for the file: double quotes around the value, \" and \\ inside.
std::string iniQuoted(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + '"';
}

TEST_F(CliRun, PasswordsFromTheIniBesideTheExecutable) {
  resetLocalDatabases();
  localScripts();
  environment_.clear();
  writeFile(bin() / "RaduzizoKRU.ini",
            "[Settings]\nLocalPassword=" + iniQuoted(testsupport::localPassword()) + "\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStamped);
}

}  // namespace
