// raduzizokru-cli with the journal on, against the real servers as an operator installs it: a run that a
// failure or a kill left half done is finished by the next, which runs each missing line once. The same
// cases run on Linux and, cross-built, under Wine (where the kill is TerminateProcess).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/CliInstallationTest.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using clitest::withLineEnds;
using enginetest::TestDatabase;

constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!\n";
constexpr const char* kNotStamped = "Nao foi possivel raduzizor a versao corretamente!!!\n";
const std::vector<std::string> kStateArguments{"--estadual", "--uf", "sp", "--server", "127.0.0.1"};

using clitest::pel;
using clitest::pop11;
using clitest::product;

// `count` lines, each inserting its own id into `table`.
std::string insertLines(const std::string& table, int count, const std::string& lineEnd) {
  std::string lines;
  for (int id = 1; id <= count; ++id) {
    lines += "insert into " + table + " (ID) values (" + std::to_string(id) + ")" + lineEnd;
  }
  return lines;
}

class CliJournal : public clitest::InstallationTest {
 protected:
  CliJournal() : InstallationTest("cli_journal_") {}

  void SetUp() override {
    InstallationTest::SetUp();
    environment_["KRU_JOURNAL"] = "on";
  }
  void TearDown() override {
    InstallationTest::TearDown();
    enginetest::DroppedJournals::dropAll();
    if (localVersion_) {
      product().tryExec("drop table CLI_JOURNAL_T");
      pel().tryExec("drop table CLI_JOURNAL_PEL");
      product().tryExec("drop table CLI_JOURNAL_MENDED");
    }
    for (const auto& [name, kept] : stateVersions_) {
      TestDatabase state(TestDatabase::Server::PostgreSql, name);
      state.tryExec("drop table if exists dbkru.cli_journal_t");
      state.tryExec("drop table if exists dbkru.cli_journal_mended");
    }
  }

  // The item tables have no key: a line run twice shows as two rows.
  void resetLocal() {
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
    state.exec("drop table if exists dbkru.cli_journal_mended");
  }
};

// The setting given either way; the re-run runs the mended line alone and says what it skipped.
TEST_F(CliJournal, TheVariableAndTheIniAlikeMakeTheRerunRunOnlyTheMendedLine) {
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
    pop11().exec("create table dbkru.cli_journal_mended (id integer)");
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
    EXPECT_EQ(log("log.txt"), "") << label;
    const nlohmann::json report = nlohmann::json::parse(clitest::readFile(work() / "report.json"));
    const nlohmann::json& passes = report["targets"][0]["passes"];
    ASSERT_EQ(passes.size(), 2u) << label << report.dump();
    EXPECT_EQ(passes[0]["statements"], 1) << label;
    EXPECT_EQ(passes[0]["skipped"], 2) << label;
    EXPECT_EQ(passes[1]["statements"], 0) << label;
    EXPECT_EQ(passes[1]["skipped"], 1) << label;
    TestDatabase state = pop11();
    EXPECT_EQ(state.count("select * from dbkru.cli_journal_t"), 3) << label;
    EXPECT_EQ(state.count("select * from dbkru.cli_journal_mended"), 1) << label;
    EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1) << label;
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
    for (const char* value : {"yes", "On", "1"}) {
      const std::string label = std::string(which.variable) + "=" + value;
      environment_.erase("KRU_JOURNAL");
      environment_[which.variable] = value;
      // A connect would show its own refusal: this password is wrong.
      environment_["KRU_STATE_PASSWORD"] = "not the password";

      const clitest::ProcessResult r = run(kStateArguments);

      EXPECT_EQ(r.status, 2) << label;
      EXPECT_EQ(r.out, withLineEnds(std::string("The setting ") + which.key + " (" + which.variable +
                                    ") is \"" + value + "\": it must be on or off\n"))
          << label;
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
  EXPECT_EQ(pop11().count("select * from dbkru.cli_journal_t"), 2) << "the first line ran twice";
  EXPECT_EQ(pop11().count("select * from pg_catalog.pg_tables where tablename = 'raduzizokru_journal'"), 0);
}

// Several targets: each database keeps its own journal, and a re-run skips in each what that one holds.
TEST_F(CliJournal, SeveralTargetsEachKeepTheirOwnJournal) {
  resetState("pop11");
  resetState("pop84");
  TestDatabase pop84(TestDatabase::Server::PostgreSql, "pop84");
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
  pop84.exec("update dbkru.tb_versao set nu_versao = 3300");
  const clitest::ProcessResult second = run(both);

  EXPECT_EQ(second.status, 0) << second.out << second.err;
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
    const std::string from = local ? " from rdb$database" : "";

    const clitest::ProcessResult killed = clitest::runProcessKilledWhen(
        clitest::utf8(program()), installation.arguments, clitest::utf8(work()), environment_, [&] {
          try {
            return watched->count("select 1" + from + " where (select count(*) from " + journal +
                                  ") >= " + std::to_string(kLines / 5)) > 0;
          } catch (const std::exception&) {
            return false;  // not created yet
          }
        });
    watched.reset();

    ASSERT_EQ(killed.status, clitest::kKilledStatus) << label << killed.out << killed.err;
    TestDatabase database = local ? pel() : pop11();
    const int done = database.count("select * from " + items);
    EXPECT_GT(done, 0) << label;
    EXPECT_LT(done, kLines) << label << ": killed in the middle";
    EXPECT_EQ(database.count("select * from " + journal), done)
        << label << ": a row exactly for each line in";

    const clitest::ProcessResult next = run(installation.arguments);

    EXPECT_EQ(next.status, 0) << label << next.out << next.err;
    EXPECT_EQ(next.out, withLineEnds(kStamped)) << label;
    EXPECT_EQ(log(local ? "logPEL.txt" : "log.txt"), "") << label;
    EXPECT_EQ(database.count("select * from " + items), kLines) << label;
    EXPECT_EQ(database.count("select distinct id from " + items), kLines) << label;
    EXPECT_EQ(database.count("select * from " + journal), kLines) << label;
    if (local) {
      EXPECT_EQ(product().count("select * from CLI_JOURNAL_T"), kLines / 10) << label;
      EXPECT_EQ(product().count("select * from TB_VERSAO where NU_VERSAO = 3400"), 1) << label;
    } else {
      EXPECT_EQ(database.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1) << label;
    }
  }
}

}  // namespace
