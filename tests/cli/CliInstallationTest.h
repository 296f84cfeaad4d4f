#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/CliInstallation.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/ClientLibraries.h"

namespace clitest {

// The test servers' local product and PEL databases, and the state database pop11.
inline enginetest::TestDatabase product() {
  return {enginetest::TestDatabase::Server::Firebird, enginetest::kProductAttachName};
}
inline enginetest::TestDatabase pel() {
  return {enginetest::TestDatabase::Server::Firebird, enginetest::kPelAttachName};
}
inline enginetest::TestDatabase pop11() {
  return {enginetest::TestDatabase::Server::PostgreSql, "pop11"};
}

// What the suites that run raduzizokru-cli against the real servers share: each test gets its own
// installation folder (the tool reads the scripts and RaduzizoKRU.ini from its own executable's folder)
// with the client libraries beside the program, a separate working folder for the logs, the test
// servers' passwords in the environment and no PostgreSQL variable of the caller's.
class InstallationTest : public ::testing::Test {
 protected:
  // `prefix` begins the installation folder's name, so that each suite's folders are its own.
  explicit InstallationTest(std::string prefix) : prefix_(std::move(prefix)) {}

  static void SetUpTestSuite() { testsupport::loadClientLibraries(); }

  void SetUp() override {
    enginetest::clearPostgreSqlEnvironment();
    root_ = std::filesystem::temp_directory_path() / (token() + "_" + std::to_string(::getpid()));
    bin_ = root_ / "bin";
    freshInstallation(root_, program(), work());
    environment_ = testPasswordEnvironment();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Part of the installation folder's name that no other test's holds; one name, not a path, also for
  // a parameterised test ("Name/Parameter").
  std::string token() const {
    std::string name = prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
  }
  std::filesystem::path bin() const { return bin_; }
  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path program() const {
    return bin() / std::filesystem::path(RADUZIZO_CLI_PATH).filename();
  }

  void script(const std::string& name, const std::string& text) const { writeFile(bin() / name, text); }
  std::string log(const std::string& name) const { return readFile(work() / name); }

  ProcessResult run(const std::vector<std::string>& arguments, bool stderrOnTerminal = false) const {
    return runProcess(utf8(program()), arguments, utf8(work()), environment_, stderrOnTerminal);
  }

  // The local product database's version table, and pop11's, at version 3300 ("3.3"): kept as it was
  // on the first call and put back when the fixture is gone.
  void resetLocalVersion() {
    if (!localVersion_) {
      localVersion_.emplace(enginetest::TestDatabase::Server::Firebird, enginetest::kProductAttachName,
                            "TB_VERSAO");
    }
    enginetest::TestDatabase kru = product();
    kru.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    kru.exec("insert into TB_VERSAO (NU_VERSAO, NU_VERSAO_BANCO) values (3300, '3.3')");
  }
  // A state database's version table, kept as it is on the first call and put back when the fixture is
  // gone.
  void keepStateVersion(const std::string& database) {
    if (stateVersions_.count(database) == 0) {
      stateVersions_[database] = std::make_unique<enginetest::KeptVersionTable>(
          enginetest::TestDatabase::Server::PostgreSql, database, "dbkru.tb_versao");
    }
  }
  void resetStateVersion(const std::string& database) {
    keepStateVersion(database);
    enginetest::TestDatabase state(enginetest::TestDatabase::Server::PostgreSql, database);
    state.exec("create schema if not exists dbkru");
    state.exec("drop table if exists dbkru.tb_versao");
    state.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
    state.exec("insert into dbkru.tb_versao (nu_versao, nu_versao_banco) values (3300, '3.3')");
  }
  void resetPop11Version() { resetStateVersion("pop11"); }

  std::filesystem::path root_;
  std::filesystem::path bin_;
  std::map<std::string, std::string> environment_;
  // Set once resetLocalVersion() was called; a state database's once its version table was kept.
  std::optional<enginetest::KeptVersionTable> localVersion_;
  std::map<std::string, std::unique_ptr<enginetest::KeptVersionTable>> stateVersions_;

 private:
  std::string prefix_;
};

}  // namespace clitest
