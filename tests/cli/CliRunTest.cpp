// raduzizokru-cli run against the real servers as an operator installs it: a copy of the program in a
// folder of its own, the scripts and (on Windows) the client DLLs beside it, and a separate working folder
// for the logs. The same cases run on Linux and, cross-built, under Wine, where
// the program reaches PostgreSQL at 127.0.0.1 as Wine has no Unix socket. What the program writes on
// stdout and stderr ends its lines in kLineEnd; the log records are the same bytes on every platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/TZConnection.h"
#include "engine/ConnectionProfiles.h"
#include "engine/ErrorText.h"
#include "settings/Base64.h"
#include "tests/cli/CliInstallationTest.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/KilledProgramSessions.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/ClientLibraries.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestPasswords.h"

namespace {

namespace fs = std::filesystem;
using clitest::withLineEnds;

constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';
constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";
constexpr const char* kProductRefused = "Erro ao conectar com o banco de dados\n";
constexpr const char* kNotStamped = "Nao foi possivel raduzizor a versao corretamente!!!\n";
constexpr const char* kFailurePrefix = "Ocorreu um erro ao incluir registro: ";

// A statement that fails at prepare on either local database, and Firebird's error for it. The statement
// went out with the CR LF it was read with, so the error's last part, and the record, run over two lines.
constexpr const char* kFirebirdBadLine = "insert into CLI_RUN_NOSUCH (ID) values (1)";
constexpr const char* kFirebirdBadLineError =
    "SQL Error:  Dynamic SQL Error SQL error code = -204 Table unknown CLI_RUN_NOSUCH At line 1, column 13. "
    "Error Code: -204. Undefined name The SQL: insert into CLI_RUN_NOSUCH (ID) values (1)\r\n; ";

// The same on PostgreSQL, whose error holds line breaks of its own.
constexpr const char* kPostgreSqlBadLine = "insert into dbkru.cli_run_nosuch (id) values (1)";
constexpr const char* kPostgreSqlBadLineError =
    "SQL Error: ERROR:  relation \"dbkru.cli_run_nosuch\" does not exist\n"
    "LINE 1: insert into dbkru.cli_run_nosuch (id) values (1)\n"
    "                    ^";

std::string record(const std::string& statement, const std::string& error) {
  return statement + " - " + error + "\r\n";
}

using enginetest::TestDatabase;

using clitest::pel;
using clitest::pop11;
using clitest::product;

using clitest::readFile;
using clitest::writeFile;

// Each test gets its own installation (InstallationTest; the tool reads the scripts and RaduzizoKRU.ini
// from its own executable's folder, symbolic links resolved), and the version tables and test tables in
// their starting state: version 3300, no rows.
class CliRun : public clitest::InstallationTest {
 protected:
  CliRun() : InstallationTest("cli_run_") {}

  void TearDown() override {
    InstallationTest::TearDown();
    // The tests' own tables go; the version tables are put back as they were when the fixture is gone.
    if (localVersion_) {
      product().tryExec("drop table CLI_RUN_T");
      product().tryExec("drop table CLI_RUN_TYPES");
      pel().tryExec("drop trigger CLI_RUN_REFUSE");
      pel().tryExec("drop table CLI_RUN_PEL");
    }
    if (stateVersions_.count("pop11") != 0) {
      pop11().tryExec("drop table if exists dbkru.cli_run_t");
    }
  }

  // The installation moved into a folder of that name.
  void moveInstallationTo(const fs::path& folder) {
    fs::rename(bin_, root_ / folder);
    bin_ = root_ / folder;
  }

  void resetLocalDatabases() {
    resetLocalVersion();
    product().exec("recreate table CLI_RUN_T (ID integer not null primary key)");
    pel().exec("recreate table CLI_RUN_PEL (ID integer not null primary key)");
  }
  void resetPop11() {
    resetPop11Version();
    TestDatabase state = pop11();
    state.exec("drop table if exists dbkru.cli_run_t");
    state.exec("create table dbkru.cli_run_t (id integer primary key)");
  }

  void localScripts() const {
    script("insert_KRU.sql",
           "insert into CLI_RUN_T (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (2)\r\n");
    script("insert_option_KRU.sql", "insert into CLI_RUN_T (ID) values (3)\r\n");
    script("insert_PEL.sql", "insert into CLI_RUN_PEL (ID) values (1)\r\n");
  }
  void stateScripts() const {
    script("insert_KRU_p.sql", "insert into dbkru.cli_run_t (id) values (1)\n");
    script("insert_option_KRU_p.sql", "insert into dbkru.cli_run_t (id) values (2)\n");
  }

  // The run with `input` on its standard input.
  clitest::ProcessResult runWithInput(const std::vector<std::string>& arguments,
                                      const std::string& input) const {
    const fs::path file = root_ / "stdin.txt";
    writeFile(file, input);
    return clitest::runProcess(clitest::utf8(program()), arguments, clitest::utf8(work()), environment_,
                               false, std::nullopt, clitest::utf8(file));
  }

  void runWithPassword(bool local, const std::string& password);
  // The databases and scripts of one installation type as each test starts them, and no setting in the
  // environment.
  void freshRun(bool local) {
    if (local) {
      resetLocalDatabases();
      localScripts();
    } else {
      resetPop11();
      stateScripts();
    }
    environment_.clear();
  }

  bool logExists(const char* name) const { return fs::exists(work() / name); }
};

const std::vector<std::string> kStateArguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1"};

TEST_F(CliRun, LocalRunStampsWhenOnlyTheOptionPassFails) {
  resetLocalDatabases();
  localScripts();
  script("insert_option_KRU.sql",
         "insert into CLI_RUN_T (ID) values (1)\r\ninsert into CLI_RUN_T (ID) values (3)\r\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, withLineEnds(kStamped));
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
  EXPECT_EQ(r.out, withLineEnds("KRU encontra-se raduzizodo!\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 0);
  EXPECT_TRUE(fs::is_empty(work()));
}

// A statement that fails between two good ones in a counted pass: the product pass or the PEL pass.
TEST_F(CliRun, CountedFailureShowsItsMessageLogsItsRecordAndLeavesTheVersion) {
  const struct {
    const char* script;
    const char* logName;
    const char* good;
  } passes[] = {
      {"insert_KRU.sql", "log.txt", "insert into CLI_RUN_T (ID) values (2)"},
      {"insert_PEL.sql", "logPEL.txt", "insert into CLI_RUN_PEL (ID) values (2)"},
  };
  for (const auto& pass : passes) {
    resetLocalDatabases();
    localScripts();
    script(pass.script, std::string(kFirebirdBadLine) + "\r\n" + pass.good + "\r\n");

    const clitest::ProcessResult r = run({"--local"});

    EXPECT_EQ(r.status, 1) << pass.script;
    EXPECT_EQ(r.out, withLineEnds(kFailurePrefix + std::string(kFirebirdBadLineError) + "\n" + kNotStamped))
        << pass.script;
    EXPECT_EQ(r.err, "") << pass.script;
    EXPECT_EQ(log(pass.logName), record(kFirebirdBadLine, kFirebirdBadLineError)) << pass.script;
    for (const char* other : {"log.txt", "logO.txt", "logPEL.txt"}) {
      if (std::string(other) != pass.logName) {
        EXPECT_EQ(log(other), "") << pass.script << " " << other;
      }
    }
    EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1) << pass.script;
    EXPECT_EQ(product().count("select * from CLI_RUN_T where ID in (2, 3)"), 2) << pass.script;
    EXPECT_EQ(pel().count("select * from CLI_RUN_PEL"), 1) << pass.script;
  }
}

// Lines that return columns of the types Firebird 4 brought (int128, decfloat, timestamp with time zone),
// as an insert ... returning and as a select. A client library before Firebird 4 cannot take them as
// they are; the program must run such lines through it as through Firebird 4's own client. The test
// servers of this machine are Firebird 3, where the test is skipped: scripts/test-generations runs it
// against trixie's Firebird 4, with this machine's client, the Windows DLL and Firebird 4's own.
TEST_F(CliRun, LinesReturningFirebird4TypesRunWithEveryClientOnTestGenerationsFirebird4) {
  resetLocalDatabases();
  if (product().count(
          "select 1 from rdb$database where cast(left(rdb$get_context('SYSTEM', 'ENGINE_VERSION'), "
          "position('.' in rdb$get_context('SYSTEM', 'ENGINE_VERSION')) - 1) as integer) >= 4") == 0) {
    GTEST_SKIP() << "the server is older than Firebird 4: these types do not exist there (scripts/"
                    "test-generations trixie runs this test against Firebird 4)";
  }
  product().exec(
      "recreate table CLI_RUN_TYPES (ID integer not null primary key, BIG int128, PRICE decfloat(16), "
      "AT_TIME timestamp with time zone)");
  localScripts();
  script("insert_KRU.sql",
         "insert into CLI_RUN_TYPES (ID, BIG, PRICE, AT_TIME) values (1, 12345678901234, 12.5, "
         "timestamp '2026-12-17 10:30:00 -03:00') returning BIG, PRICE, AT_TIME\r\n"
         "select BIG, PRICE, AT_TIME from CLI_RUN_TYPES\r\n"
         "insert into CLI_RUN_T (ID) values (1)\r\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, withLineEnds(kStamped));
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_EQ(product().count("select ID from CLI_RUN_TYPES where BIG = 12345678901234 and PRICE = 12.5 and "
                            "AT_TIME = timestamp '2026-12-17 13:30:00 +00:00'"),
            1);
  EXPECT_EQ(product().count("select * from CLI_RUN_T where ID = 1"), 1);
}

TEST_F(CliRun, StateLevelRunOnPop11) {
  resetPop11();
  stateScripts();

  const clitest::ProcessResult r = run(kStateArguments);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, withLineEnds(kStamped));
  EXPECT_EQ(r.err, "");
  TestDatabase state = pop11();
  EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3400 and nu_versao_banco = '3.4'"),
            1);
  EXPECT_EQ(state.count("select * from dbkru.cli_run_t"), 2);
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_EQ(log("logO.txt"), "");
  EXPECT_FALSE(logExists("logPEL.txt"));
}

// The server's error runs over lines of its own: the lines of the statement it points into, or a
// constraint's DETAIL line. The message and the record keep them.
TEST_F(CliRun, StateLevelCountedFailureLogsThePostgreSqlErrorWithItsLineBreaks) {
  const std::string duplicate = "insert into dbkru.cli_run_t (id) values (1)";
  const struct {
    std::string script;
    std::string failing;
    std::string error;
  } failures[] = {
      {duplicate + "\n" + kPostgreSqlBadLine + "\n", kPostgreSqlBadLine, kPostgreSqlBadLineError},
      {duplicate + "\n" + duplicate + "\n", duplicate,
       "SQL Error: ERROR:  duplicate key value violates unique constraint \"cli_run_t_pkey\"\n"
       "DETAIL:  Key (id)=(1) already exists."},
  };
  for (const auto& failure : failures) {
    resetPop11();
    stateScripts();
    script("insert_KRU_p.sql", failure.script);

    const clitest::ProcessResult r = run(kStateArguments);

    EXPECT_EQ(r.status, 1) << failure.failing;
    EXPECT_EQ(r.out, withLineEnds(kFailurePrefix + failure.error + "\n" + kNotStamped));
    EXPECT_EQ(r.err, "") << failure.failing;
    EXPECT_EQ(log("log.txt"), record(failure.failing, failure.error));
    EXPECT_EQ(log("logO.txt"), "") << failure.failing;
    TestDatabase state = pop11();
    EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << failure.failing;
    EXPECT_EQ(state.count("select * from dbkru.cli_run_t"), 2) << failure.failing;
  }
}

// A line that ends its own connection: its message and record, then the run ends on stderr, exit 3; no
// later line is tried and nothing is stamped. Sent ahead, the line after it was sent and is named as in
// doubt; a client library without a pipeline (libpq before 14) sends one line at a time either way.
TEST_F(CliRun, ALostConnectionEndsTheRunAfterItsStatement) {
  const std::string oneAtATime =
      "). The statement of the last record in log.txt may or may not have been committed: "
      "check it in the database; no later line was run.";
  const struct {
    const char* pipeline;
    std::string doubt;
  } ways[] = {{"off", oneAtATime},
              {"on", testsupport::postgreSqlClientPipelines()
                         ? "). The statement of the last record in log.txt (line 2) may or may not have been "
                           "committed, and so may the 1 line sent after it (line 3): check them in the "
                           "database; no later line was run."
                         : oneAtATime}};
  for (const auto& way : ways) {
    resetPop11();
    stateScripts();
    environment_["KRU_PIPELINE"] = way.pipeline;
    const std::string lostLine = "select pg_terminate_backend(pg_backend_pid())";
    script("insert_KRU_p.sql", "insert into dbkru.cli_run_t (id) values (1)\n" + lostLine +
                                   "\ninsert into dbkru.cli_run_t (id) values (2)\n");

    const clitest::ProcessResult r = run(kStateArguments);

    const std::string reason = "SQL Error: FATAL:  terminating connection due to administrator command";
    EXPECT_EQ(r.status, 3) << way.pipeline;
    EXPECT_EQ(r.out.rfind(withLineEnds(kFailurePrefix + reason), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(kNotStamped), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("Connection to the server lost (" + reason, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(way.doubt), std::string::npos) << r.err;
    EXPECT_EQ(log("log.txt").rfind(lostLine + " - " + reason, 0), 0u) << log("log.txt");
    EXPECT_FALSE(logExists("logO.txt"));
    TestDatabase state = pop11();
    EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << way.pipeline;
    EXPECT_EQ(state.count("select * from dbkru.cli_run_t"), 1) << way.pipeline;
  }
}

// The program killed in the middle of a counted pass (SIGKILL, TerminateProcess: nothing of it runs any
// more) leaves in the log every record it completed, whole. Fifty lines fail, then the 51st keeps the
// server busy; the program is killed once the server runs that one, that is right after the 50th
// failure's record. Without the records reaching the system at their ends, the last ones would still
// sit in the program's buffer. The lines go one at a time: sent ahead, the server reaches the 51st while
// the program may still be handling the answers before it, and the kill would come at no known record.
TEST_F(CliRun, AProgramKilledInAPassLeavesEveryRecordItCompletedInTheLog) {
  resetPop11();
  stateScripts();
  environment_["KRU_PIPELINE"] = "off";
  const std::string marker = token() + "_" + std::to_string(::getpid());
  std::string lines;
  std::string records;
  std::string messages;
  for (int id = 1; id <= 50; ++id) {
    const std::string bad = "insert into dbkru.cli_run_nosuch (id) values (" + std::to_string(id) + ")";
    const std::string error =
        "SQL Error: ERROR:  relation \"dbkru.cli_run_nosuch\" does not exist\nLINE 1: " + bad + "\n" +
        std::string(20, ' ') + "^";
    lines += bad + "\n";
    records += record(bad, error);
    messages += withLineEnds(kFailurePrefix + error + "\n");
  }
  lines += "select pg_sleep(30), '" + marker + "'\n";
  lines += "insert into dbkru.cli_run_t (id) values (1)\n";
  script("insert_KRU_p.sql", lines);

  TestDatabase watcher = pop11();
  const std::string busy =
      "from pg_stat_activity where pid <> pg_backend_pid() and state = 'active' and query like '%" + marker +
      "%'";
  const clitest::ProcessResult r = clitest::runConnectedProgramKilledWhen(
      clitest::utf8(program()), kStateArguments, clitest::utf8(work()), environment_, [&] {
        // A transaction keeps what it read of the activity until told not to.
        watcher.count("select pg_stat_clear_snapshot()");
        return watcher.count("select pid " + busy) > 0;
      });
  watcher.count("select pg_terminate_backend(pid) " + busy);

  EXPECT_EQ(r.status, clitest::kKilledStatus) << r.out << r.err;
  EXPECT_EQ(r.out, messages);
  EXPECT_EQ(log("log.txt"), records);
  EXPECT_FALSE(logExists("logO.txt"));
  TestDatabase state = pop11();
  EXPECT_EQ(state.count("select * from dbkru.cli_run_t"), 0);
  EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3300"), 1);
}

TEST_F(CliRun, MissingScriptEndsTheRunWithTheErrorBoxText) {
  resetLocalDatabases();
  localScripts();
  fs::remove(bin() / "insert_option_KRU.sql");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, withLineEnds("File not found.\n"));
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 2) << "pass 1 stays committed";
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_FALSE(logExists("logO.txt"));
}

// A colon right after a digit cannot start a parameter: the line is refused as it is set, before it goes
// to the server, and that ends the run without a record or a count of its own.
TEST_F(CliRun, ALineRefusedWhenSetEndsTheRunAfterTheLinesBeforeIt) {
  resetLocalDatabases();
  localScripts();
  script("insert_KRU.sql", "insert into CLI_RUN_T (ID) values (1)\r\n" + std::string(kFirebirdBadLine) +
                               "\r\nupdate CLI_RUN_T set ID = 12:30 where ID = 1\r\n"
                               "insert into CLI_RUN_T (ID) values (2)\r\n");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, withLineEnds(kFailurePrefix + std::string(kFirebirdBadLineError) + "\n"));
  EXPECT_EQ(r.err, withLineEnds("Incorrect token followed by \":\"\n"));
  EXPECT_EQ(log("log.txt"), record(kFirebirdBadLine, kFirebirdBadLineError));
  EXPECT_FALSE(logExists("logO.txt"));
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 1);
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
}

// The PEL database refuses the program while the product database answers: an on-connect trigger fails
// for attachments of a program in this test's installation folder only.
TEST_F(CliRun, OnlyThePelDatabaseRefusingRefusesTheRunWithItsOwnMessage) {
  resetLocalDatabases();
  localScripts();
  pel().exec(
      "create or alter trigger CLI_RUN_REFUSE active on connect as declare refused integer; begin "
      "if (position('" +
      token() + "' in rdb$get_context('SYSTEM', 'CLIENT_PROCESS')) > 0) then refused = 1 / 0; end");

  const clitest::ProcessResult r = run({"--local"});

  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, withLineEnds("Erro ao conectar com o banco de dados PEL\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(product().count("select * from CLI_RUN_T"), 0);
  EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(CliRun, ProgressOnATerminalOrOnRequest) {
  localScripts();
  for (const bool onTerminal : {true, false}) {
    if (onTerminal && !clitest::kTerminalOnStderr) {
      continue;
    }
    resetLocalDatabases();
    const clitest::ProcessResult r = onTerminal ? run({"--local"}, true) : run({"--local", "--progress"});
    EXPECT_EQ(r.status, 0) << onTerminal;
    EXPECT_EQ(r.out, withLineEnds(kStamped)) << onTerminal;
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
      EXPECT_EQ(quiet.out, withLineEnds("Erro ao conectar com o banco de dados\n"));
      EXPECT_EQ(quiet.err, "");

      const clitest::ProcessResult r = run(verbose);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, withLineEnds("Erro ao conectar com o banco de dados\n"));
      if (holdsPassword) {
        EXPECT_EQ(clitest::afterSettingsFileNote(r.err),
                  withLineEnds("raduzizokru-cli: connect failed; the client library's reason is not "
                               "shown, as it contains a password\n"));
      } else {
        const std::string shown = "raduzizokru-cli: connect failed: " + reason;
        EXPECT_EQ(clitest::afterSettingsFileNote(r.err),
                  withLineEnds(shown.ends_with('\n') ? shown : shown + '\n'));
      }
    }
    environment_ = {{"KRU_LOCAL_PASSWORD", testsupport::localPassword()},
                    {"KRU_STATE_PASSWORD", testsupport::statePassword()}};
  }
}

TEST_F(CliRun, ProgressLineAfterAFailureCountsThatFailure) {
  resetLocalDatabases();
  localScripts();
  script("insert_KRU.sql", std::string(kFirebirdBadLine) + "\r\ninsert into CLI_RUN_T (ID) values (2)\r\n");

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
  EXPECT_NE(r.err.find(withLineEnds("pass 1 product inserts: 2 statements run, 1 failed, log log.txt\n")),
            r.err.npos)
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

// Gives the fixed user of one server's profiles (SYSDBA, kruweb) another password while it lives, then
// puts back the one the test servers were set up with; should that fail, scripts/test-servers start puts
// it back. Each change goes through a connection of its own that ends right after it: Firebird applies a
// second change of a user within one transaction, which these connections keep open, no further.
class TemporaryPassword {
 public:
  TemporaryPassword(TestDatabase::Server server, std::string password)
      : server_(server), password_(std::move(password)) {
    TestDatabase(server_, database()).exec(change(password_));
  }
  ~TemporaryPassword() {
    try {
      TestDatabase(server_, database(), password_)
          .exec(change(local() ? testsupport::localPassword() : testsupport::statePassword()));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the test password was not put back (scripts/test-servers start does): " << e.what();
    }
  }
  TemporaryPassword(const TemporaryPassword&) = delete;
  TemporaryPassword& operator=(const TemporaryPassword&) = delete;

 private:
  bool local() const { return server_ == TestDatabase::Server::Firebird; }
  std::string database() const { return local() ? enginetest::kProductAttachName : "pop11"; }
  std::string change(const std::string& password) const {
    std::string literal = "'";
    for (const char c : password) {
      literal += c == '\'' ? "''" : std::string(1, c);
    }
    literal += "'";
    return (local() ? "alter user SYSDBA password " : "alter role kruweb password ") + literal;
  }

  const TestDatabase::Server server_;
  const std::string password_;
};

// A password that needs the settings file's quoting, the SQL literal's doubling and a byte-exact way to the
// server: a blank, both quotes, a backslash.
const std::string kAsciiPassword = "kru 'pw' \"ab\\cd\"";
// The same with letters beyond ASCII.
const std::string kPassword = "kru 'pw' \"s\u00e3o\\jo\u00e3o\"";
const fs::path kFolderBeyondAscii = fs::path(u8"Instala\u00e7\u00e3o KRU");

// The run with the server's user given `password`, from the environment and from RaduzizoKRU.ini beside
// the program; it must stamp either way.
void CliRun::runWithPassword(bool local, const std::string& password) {
  const char* key = local ? "LocalPassword" : "StatePassword";
  const char* variable = local ? "KRU_LOCAL_PASSWORD" : "KRU_STATE_PASSWORD";
  for (const bool fromIni : {false, true}) {
    const std::string label =
        std::string(fromIni ? "RaduzizoKRU.ini" : variable) + " in " + clitest::utf8(bin());
    freshRun(local);
    if (fromIni) {
      writeFile(bin() / "RaduzizoKRU.ini", "; written by the test\r\n[Settings]\r\n" + std::string(key) +
                                               "=" + iniQuoted(password) + "\r\n");
    } else {
      fs::remove(bin() / "RaduzizoKRU.ini");
      environment_[variable] = password;
    }

    clitest::ProcessResult r;
    {
      const TemporaryPassword temporary(
          local ? TestDatabase::Server::Firebird : TestDatabase::Server::PostgreSql, password);
      r = run(local ? std::vector<std::string>{"--local"} : kStateArguments);
    }

    EXPECT_EQ(r.status, 0) << label << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, withLineEnds(kStamped)) << label;
  }
}

// RaduzizoKRU.ini as a Windows editor and Windows programs write it: a byte order mark, CR LF, blanks
// around '=' and after the value. Without it, --verbose names the password that no setting gave.
TEST_F(CliRun, AnIniWrittenTheWindowsWayLogsInAndAPasswordGivenNowhereIsNamed) {
  resetPop11();
  stateScripts();
  environment_.clear();
  const std::vector<std::string> verbose{"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--verbose"};
  const std::string stateNote =
      "raduzizokru-cli: StatePassword is empty: KRU_STATE_PASSWORD is not set and RaduzizoKRU.ini beside the "
      "program does not give it\n";
  const std::string localNote =
      "raduzizokru-cli: LocalPassword is empty: KRU_LOCAL_PASSWORD is not set and RaduzizoKRU.ini beside the "
      "program does not give it\n";

  clitest::ProcessResult r = run(verbose);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, withLineEnds("Erro ao conectar com o banco de dados\n"));
  EXPECT_TRUE(clitest::afterSettingsFileNote(r.err).starts_with(withLineEnds(stateNote))) << r.err;

  writeFile(bin() / "RaduzizoKRU.ini", "\xEF\xBB\xBF[Settings]\r\nStatePassword = \"acc pg'pw\" \r\n");
  // Only its owner may read it, so that no warning comes before the notes.
  fs::permissions(bin() / "RaduzizoKRU.ini", fs::perms::owner_read | fs::perms::owner_write);
  {
    const TemporaryPassword temporary(TestDatabase::Server::PostgreSql, "acc pg'pw");
    r = run(verbose);
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, withLineEnds(kStamped));
  EXPECT_EQ(r.err.find("is empty"), std::string::npos) << r.err;

  // The file gives only the state's password: a local run names its own.
  r = run({"--local", "--verbose"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(clitest::afterSettingsFileNote(r.err, "UTF-8 with a byte order mark")
                  .starts_with(withLineEnds(localNote)))
      << r.err;
  // A password set to empty was given: nothing is said of it.
  environment_["KRU_LOCAL_PASSWORD"] = "";
  r = run({"--local", "--verbose"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("is empty"), std::string::npos) << r.err;
}

// RaduzizoKRU.ini as Notepad saves it. "Unicode" (UTF-16 LE with its mark) and "UTF-8" are read as
// written; "ANSI" (code page 1252 without a mark) is refused out loud, never read as other bytes: each
// setting the run takes from it is refused by name, the journal's first, before anything connects. The state
// link logs in with an accented password from the first two. (Firebird's own password stays as the test
// server has it: one beyond ASCII set by ALTER USER over these test connections does not log in again, so it
// could not be put back.) --verbose says how the file was read.
TEST_F(CliRun, AnIniSavedByNotepadAsUnicodeOrUtf8LogsInWithAnAccentedPasswordAndAnsiIsRefused) {
  const auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  const auto ascii16 = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
  const std::string notUtf8 =
      "the file is not UTF-8 and has no byte order mark (as Notepad's \"ANSI\" saves it): save it in Notepad "
      "as \"UTF-8\" or \"Unicode\"";
  for (const bool local : {false, true}) {
    const std::string key = local ? "LocalPassword" : "StatePassword";
    // The password in UTF-16 and UTF-8, and "\xe7" as Notepad's "ANSI" writes a c with cedilla.
    const std::u16string password16 = local ? ascii16(testsupport::localPassword()) : u"senha \u00e7\u00e3o";
    const std::string password = local ? testsupport::localPassword() : "senha \xc3\xa7\xc3\xa3o";
    const struct {
      const char* notepad;
      std::string file;
      std::string readAs;
    } files[] = {
        {"Unicode",
         utf16(u"; Instala\u00e7\u00e3o\r\n[Settings]\r\n" + ascii16(key) + u"=\"" + password16 + u"\"\r\n"),
         "UTF-16 LE"},
        {"UTF-8",
         "\xEF\xBB\xBF; Instala\xc3\xa7\xc3\xa3o\r\n[Settings]\r\n" + key + "=\"" + password + "\"\r\n",
         "UTF-8 with a byte order mark"},
        {"ANSI", "; Instala\xe7\xe3o\r\n[Settings]\r\n" + key + "=\"" + password + "\"\r\n",
         "not used: " + notUtf8},
    };
    for (const auto& file : files) {
      SCOPED_TRACE(key + " saved as " + file.notepad);
      freshRun(local);
      writeFile(bin() / "RaduzizoKRU.ini", file.file);
      fs::permissions(bin() / "RaduzizoKRU.ini", fs::perms::owner_read | fs::perms::owner_write);
      std::vector<std::string> arguments = local ? std::vector<std::string>{"--local"} : kStateArguments;
      arguments.push_back("--verbose");
      clitest::ProcessResult r;
      {
        std::optional<TemporaryPassword> temporary;
        if (!local) {
          temporary.emplace(TestDatabase::Server::PostgreSql, password);
        }
        r = run(arguments);
      }
      if (std::string(file.notepad) == "ANSI") {
        // The journal's setting is the first the run needs: it refuses the run before anything connects.
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, withLineEnds("Journal in RaduzizoKRU.ini cannot be used: " + notUtf8 + "\n"));
        EXPECT_EQ(clitest::afterSettingsFileNote(r.err, file.readAs), "") << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out, withLineEnds(kStamped));
      EXPECT_TRUE(
          clitest::afterSettingsFileNote(r.err, file.readAs).starts_with("raduzizokru-cli: client library: "))
          << r.err;
    }
  }
}

TEST_F(CliRun, StateLevelPasswordFromEitherSourceInAFolderWhoseNameIsNotAscii) {
  moveInstallationTo(kFolderBeyondAscii);
  runWithPassword(false, kPassword);
}

// The Firebird client would convert the program's path, sent along with the attach, from the system's
// character set: in the C locale of Linux it cannot, and refused the attach from such a folder.
TEST_F(CliRun, LocalPasswordWithBlanksQuotesAndABackslashFromEitherSourceInAFolderWhoseNameIsNotAscii) {
  moveInstallationTo(kFolderBeyondAscii);
  runWithPassword(true, kAsciiPassword);
}

// The passwords protected by the program itself, then runs with nothing else to go on: on Windows the ini
// holds them sealed, on Linux as they are in a file only its owner may read. The state link verifies the
// server with a CA file given relative to the program's folder.
TEST_F(CliRun, ProtectedPasswordsAloneRunBothInstallationsAndNeverShow) {
  resetLocalDatabases();
  localScripts();
  resetPop11();
  stateScripts();
  // The server's own word that the program's connection is encrypted.
  script("insert_KRU_p.sql",
         "insert into dbkru.cli_run_t (id) select 1 from pg_stat_ssl where pid = pg_backend_pid() and ssl\n");
  fs::copy_file(testsupport::testCaFile(), bin() / "ca.crt");
  const std::string kept =
      "StateSslMode=verify-full\r\nStateSslRootCert=ca.crt\r\n\r\n[Other]\r\nkeep = me ;\r\n";
  writeFile(bin() / "RaduzizoKRU.ini", "; site settings\r\n[Settings]\r\n" + kept);
  environment_.clear();
  const std::string passwords[] = {testsupport::localPassword(), testsupport::statePassword()};
  std::vector<clitest::ProcessResult> results;

  for (const char* which : {"local", "state"}) {
    const std::string password = std::string(which) == "local" ? passwords[0] : passwords[1];
    const clitest::ProcessResult r = runWithInput({"--protect-password", which}, password + "\r\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    results.push_back(r);
  }
  const std::string ini = readFile(bin() / "RaduzizoKRU.ini");
  // A key the section lacks goes right after its line: the last one written comes first.
  EXPECT_TRUE(ini.starts_with("; site settings\r\n[Settings]\r\nStatePassword=")) << ini;
  EXPECT_NE(ini.find("\r\nLocalPassword="), ini.npos) << ini;
  EXPECT_TRUE(ini.ends_with("\r\n" + kept)) << ini;
  if (kWindows) {
    for (const std::string& password : passwords) {
      EXPECT_EQ(ini.find(password), ini.npos) << ini;
    }
    EXPECT_NE(ini.find("\r\nStatePassword=dpapi:"), ini.npos) << ini;
  } else {
    EXPECT_EQ(fs::status(bin() / "RaduzizoKRU.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }

  results.push_back(run({"--local", "--verbose", "--progress"}));
  EXPECT_EQ(results.back().status, 0) << results.back().out << results.back().err;
  EXPECT_EQ(results.back().out, withLineEnds(kStamped));
  std::vector<std::string> state = kStateArguments;
  state.insert(state.end(), {"--verbose", "--progress"});
  results.push_back(run(state));
  EXPECT_EQ(results.back().status, 0) << results.back().out << results.back().err;
  EXPECT_EQ(results.back().out, withLineEnds(kStamped));
  EXPECT_NE(results.back().err.find("raduzizokru-cli: connected: sslmode verify-full, encrypted (TLSv1.3)"),
            std::string::npos)
      << results.back().err;
  EXPECT_EQ(pop11().count("select * from dbkru.cli_run_t where id = 1"), 1)
      << "not encrypted by the server's view";

  for (const std::string& password : passwords) {
    for (const clitest::ProcessResult& r : results) {
      EXPECT_EQ(r.out.find(password), r.out.npos) << r.out;
      EXPECT_EQ(r.err.find(password), r.err.npos) << r.err;
    }
    for (const char* name : {"log.txt", "logO.txt", "logPEL.txt"}) {
      EXPECT_EQ(log(name).find(password), std::string::npos) << name;
    }
  }
}

TEST_F(CliRun, ProtectPasswordWithoutInputOrWithRunOptionsChangesNothing) {
  const std::string before = "[Settings]\nStatePassword=old\n";
  writeFile(bin() / "RaduzizoKRU.ini", before);
  const clitest::ProcessResult empty = runWithInput({"--protect-password", "state"}, "");
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, withLineEnds("raduzizokru-cli: no password given; RaduzizoKRU.ini is unchanged\n"));
  // An empty line, as `echo |` gives it or Enter alone, would put no password in place of the stored one.
  for (const char* line : {"\n", "\r\n"}) {
    for (const char* account : {"", "--this-account"}) {
      std::vector<std::string> arguments{"--protect-password", "state"};
      if (*account != '\0') {
        arguments.push_back(account);
      }
      const clitest::ProcessResult r = runWithInput(arguments, line);
      EXPECT_EQ(r.status, 2) << account;
      EXPECT_EQ(r.err,
                withLineEnds("raduzizokru-cli: the password is empty; RaduzizoKRU.ini is unchanged\n"));
      EXPECT_EQ(readFile(bin() / "RaduzizoKRU.ini"), before);
    }
  }
  EXPECT_EQ(runWithInput({"--this-account"}, "x\n").status, 64);
  const clitest::ProcessResult mixed = runWithInput({"--protect-password=state", "--local"}, "new\n");
  EXPECT_EQ(mixed.status, 64);
  EXPECT_EQ(readFile(bin() / "RaduzizoKRU.ini"), before);
}

// What the state link's SSL settings do with the real server, given in the environment; the server's
// certificate names 127.0.0.1 and localhost, and pop21 lets nobody in over TCP without SSL.
TEST_F(CliRun, StateSslSettingsVerifyTheServerOrRefuseTheConnect) {
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string server;
    std::string uf;
    int status;
    std::string err;  // a part of stderr
  } cases[] = {
      {"verify-full, the test CA",
       {{"KRU_STATE_SSLMODE", "verify-full"}, {"KRU_STATE_SSLROOTCERT", testsupport::testCaFile()}},
       "127.0.0.1",
       "sp",
       0,
       "raduzizokru-cli: connected: sslmode verify-full, encrypted (TLSv1.3)"},
      {"verify-full, another CA",
       {{"KRU_STATE_SSLMODE", "verify-full"}, {"KRU_STATE_SSLROOTCERT", testsupport::otherCaFile()}},
       "127.0.0.1",
       "sp",
       2,
       "SSL error: certificate verify failed"},
      {"verify-full, a name the certificate does not hold",
       {{"KRU_STATE_SSLMODE", "verify-full"},
        {"KRU_STATE_SSLROOTCERT", testsupport::testCaFile()},
        {"PGHOSTADDR", "127.0.0.1"}},
       "kru.example",
       "sp",
       2,
       "does not match host name \"kru.example\""},
      {"require",
       {{"KRU_STATE_SSLMODE", "require"}},
       "127.0.0.1",
       "sp",
       0,
       "raduzizokru-cli: connected: sslmode require, encrypted"},
      {"nothing set: libpq's prefer",
       {},
       "127.0.0.1",
       "sp",
       0,
       "raduzizokru-cli: connected: sslmode prefer, encrypted"},
      {"disable on the SSL-only database",
       {{"KRU_STATE_SSLMODE", "disable"}},
       "127.0.0.1",
       "RJ - 21",
       2,
       "database \"pop21\", no encryption"},
      {"a root certificate file that is missing",
       {{"KRU_STATE_SSLMODE", "require"}, {"KRU_STATE_SSLROOTCERT", "no-such-ca.crt"}},
       "127.0.0.1",
       "sp",
       2,
       "no-such-ca.crt\" cannot be read: File not found" + std::string(clitest::kLineEnd)},
      {"an unknown mode",
       {{"KRU_STATE_SSLMODE", "verify_full"}},
       "127.0.0.1",
       "sp",
       2,
       "raduzizokru-cli: StateSslMode \"verify_full\" is not an SSL mode: use disable, allow, prefer, "
       "require, "
       "verify-ca or verify-full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetPop11();
    stateScripts();
    environment_ = c.environment;
    environment_["KRU_STATE_PASSWORD"] = testsupport::statePassword();
    const clitest::ProcessResult r = run({"--estadual", "--uf", c.uf, "--server", c.server, "--verbose"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, withLineEnds(c.status == 0 ? kStamped : kProductRefused));
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // The settings' own refusal is shown without --verbose too; a server's reason is not.
  environment_["KRU_STATE_SSLMODE"] = "verify_full";
  EXPECT_EQ(
      run(kStateArguments).err,
      withLineEnds("raduzizokru-cli: StateSslMode \"verify_full\" is not an SSL mode: use disable, allow, "
                   "prefer, require, verify-ca or verify-full\n"));
}

// The ini's verify-full and root certificate hold when the variables are set but empty: with the CA that
// did not sign the server's certificate the connect is refused, with the one that did it is verified.
TEST_F(CliRun, EmptySslVariablesLeaveTheInisVerifyFullInForce) {
  fs::copy_file(testsupport::testCaFile(), bin() / "ca.crt");
  fs::copy_file(testsupport::otherCaFile(), bin() / "other-ca.crt");
  environment_["KRU_STATE_SSLMODE"] = "";
  environment_["KRU_STATE_SSLROOTCERT"] = "";
  std::vector<std::string> arguments = kStateArguments;
  arguments.push_back("--verbose");
  for (const char* caFile : {"other-ca.crt", "ca.crt"}) {
    SCOPED_TRACE(caFile);
    resetPop11();
    stateScripts();
    writeFile(bin() / "RaduzizoKRU.ini",
              "[Settings]\r\nStateSslMode=verify-full\r\nStateSslRootCert=" + std::string(caFile) + "\r\n");
    const clitest::ProcessResult r = run(arguments);
    const bool verified = std::string(caFile) == "ca.crt";
    EXPECT_EQ(r.status, verified ? 0 : 2) << r.out << r.err;
    EXPECT_EQ(r.out, withLineEnds(verified ? kStamped : kProductRefused));
    EXPECT_NE(r.err.find(verified ? "raduzizokru-cli: connected: sslmode verify-full, encrypted"
                                  : "SSL error: certificate verify failed"),
              std::string::npos)
        << r.err;
  }
}

// A sealed value that does not unseal here: on Windows one altered by a byte, on Linux any (there is no
// machine seal). The connect is refused before the server is asked, with the reason on stderr.
TEST_F(CliRun, SealedValueThatDoesNotUnsealRefusesTheRunClearly) {
  environment_.clear();
  std::string sealed = "dpapi:AQAAAA==";
  if (kWindows) {
    ASSERT_EQ(runWithInput({"--protect-password", "local"}, testsupport::localPassword() + "\n").status, 0);
    const std::string ini = readFile(bin() / "RaduzizoKRU.ini");
    const std::size_t start = ini.find("dpapi:");
    ASSERT_NE(start, ini.npos) << ini;
    // One byte of the encrypted data altered (a header byte may not be checked under Wine).
    std::string bytes =
        settings::fromBase64(ini.substr(start + 6, ini.find('\r', start) - start - 6)).value();
    bytes[bytes.size() - 30] ^= 1;
    sealed = "dpapi:" + settings::toBase64(bytes);
  }
  writeFile(bin() / "RaduzizoKRU.ini", "[Settings]\r\nLocalPassword=" + sealed + "\r\n");
  const clitest::ProcessResult r = run({"--local"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, withLineEnds(kProductRefused));
  EXPECT_TRUE(
      r.err.starts_with("raduzizokru-cli: LocalPassword in RaduzizoKRU.ini is sealed (\"dpapi:\") but "
                        "cannot be unsealed "))
      << r.err;
  EXPECT_NE(r.err.find(kWindows ? "it was sealed on another machine or for another account, or altered"
                                : "has no machine seal"),
            std::string::npos)
      << r.err;
}

#ifdef _WIN32
// A libpq81.dll and an fbclient20.dll, tried first and not in the zip, in the current folder and on PATH
// are never loaded: each run goes through the DLLs beside the program, and --verbose names the full names
// tried. Beside the program the same file is loaded (its DllMain leaves its mark) and passed over, as it
// lacks the drivers' functions.
TEST_F(CliRun, ClientDllsComeFromTheProgramsFolderNeverTheCurrentFolderOrPath) {
  const fs::path onPath = root_ / "on path";
  fs::create_directories(onPath);
  for (const char* name : {"libpq81.dll", "fbclient20.dll"}) {
    fs::copy_file(RADUZIZO_MARKING_DLL, work() / name);
    fs::copy_file(RADUZIZO_MARKING_DLL, onPath / name);
  }
  environment_["PATH"] = clitest::utf8(onPath) + ";C:\\windows\\system32;C:\\windows";
  const fs::path mark = work() / "client-dll-ran.txt";
  const std::string programFolder = clitest::utf8(bin()) + "\\";
  const struct {
    std::vector<std::string> arguments;
    const char* first;
    const char* used;
  } runs[] = {
      {{"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--verbose"}, "libpq81.dll", "libpq.dll"},
      {{"--local", "--verbose"}, "fbclient20.dll", "fbclient.dll"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.used);
    resetPop11();
    stateScripts();
    resetLocalDatabases();
    localScripts();
    const clitest::ProcessResult r = this->run(run.arguments);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, withLineEnds(kStamped));
    EXPECT_FALSE(fs::exists(mark)) << "a DLL from the current folder or PATH was loaded";
    EXPECT_NE(r.err.find("raduzizokru-cli: client library: " + programFolder + run.used + " (passed over: " +
                         programFolder + run.first + ": not found, or a DLL it needs is missing)"),
              std::string::npos)
        << r.err;
  }

  fs::copy_file(RADUZIZO_MARKING_DLL, bin() / "libpq81.dll");
  resetPop11();
  stateScripts();
  const clitest::ProcessResult r = run(runs[0].arguments);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(mark)) << "the marking DLL beside the program was not loaded";
  EXPECT_NE(r.err.find("raduzizokru-cli: client library: " + programFolder +
                       "libpq.dll (passed over: " + programFolder + "libpq81.dll: has no function PQ"),
            std::string::npos)
      << r.err;
}
#endif

// Only where mode bits decide who may read a file: on Windows access lists do.
#ifndef _WIN32
TEST_F(CliRun, PasswordInAnIniOthersMayReadIsWarnedOfOnLinux) {
  resetPop11();
  stateScripts();
  environment_.clear();
  const fs::path ini = bin() / "RaduzizoKRU.ini";
  writeFile(ini, "[Settings]\nStatePassword=" + iniQuoted(testsupport::statePassword()) + "\n");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const clitest::ProcessResult r = run(kStateArguments);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "raduzizokru-cli: warning: " + clitest::utf8(ini) +
                " holds a password and group or others may access it; permissions should be u=rw (0600) "
                "or less\n");

  ASSERT_EQ(runWithInput({"--protect-password", "state"}, testsupport::statePassword() + "\n").status, 0);
  resetPop11();
  const clitest::ProcessResult after = run(kStateArguments);
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_EQ(after.err, "");
}
#endif

}  // namespace
