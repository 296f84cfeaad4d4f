// The Linux playbook of deploy/ansible, run with ansible-playbook against three hosts on this machine
// (the local connection): each host has its own installation and working folders and its own state
// database on the test server, "canary" pop11 ("SP - 11"), "second" pop84 ("MS - 84"), "third" pop (the
// empty entry). With three hosts the waves are one host each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliInstallation.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using enginetest::TestDatabase;

constexpr const char* kItems = "dbkru.deploy_items";

struct Host {
  std::string name;
  std::string uf;
  std::string database;
};

const std::vector<Host> kHosts{{"canary", "sp", "pop11"}, {"second", "ms", "pop84"}, {"third", "", "pop"}};

TestDatabase state(const std::string& name) {
  return TestDatabase(TestDatabase::Server::PostgreSql, name);
}

// The PLAY RECAP's counters of each host it names: {"canary": {"ok": 9, "changed": 1, ...}}.
std::map<std::string, std::map<std::string, int>> recap(const std::string& out) {
  std::map<std::string, std::map<std::string, int>> hosts;
  const std::size_t start = out.find("PLAY RECAP");
  if (start == std::string::npos) {
    return hosts;
  }
  std::istringstream lines(out.substr(start));
  const std::regex line(R"(^(\S+)\s*:\s*(ok=.*)$)");
  const std::regex counter(R"((\w+)=(\d+))");
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) {
      continue;
    }
    const std::string counters = match[2];
    for (auto it = std::sregex_iterator(counters.begin(), counters.end(), counter);
         it != std::sregex_iterator(); ++it) {
      hosts[match[1]][(*it)[1]] = std::stoi((*it)[2]);
    }
  }
  return hosts;
}

Json readJson(const fs::path& file) {
  try {
    return Json::parse(clitest::readFile(file));
  } catch (const Json::parse_error& e) {
    ADD_FAILURE() << file << " does not parse: " << e.what();
    return Json();
  }
}

class AnsiblePlaybook : public ::testing::Test {
 protected:
  void SetUp() override {
    enginetest::clearPostgreSqlEnvironment();
    root_ = fs::temp_directory_path() / ("ansible_playbook_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // The program folder the controller copies to every host: the Linux build and the scripts.
    fs::create_directories(programFolder());
    fs::copy_file(RADUZIZO_CLI_PATH, programFolder() / "raduzizokru-cli");
    fs::permissions(programFolder() / "raduzizokru-cli", fs::perms::owner_all);
    clitest::writeFile(programFolder() / "insert_KRU_p.sql", std::string("insert into ") + kItems +
                                                                 " (id) values (1)\ninsert into " + kItems +
                                                                 " (id) values (2)\n");
    clitest::writeFile(programFolder() / "insert_option_KRU_p.sql", "");
    for (const Host& host : kHosts) {
      kept_.push_back(std::make_unique<enginetest::KeptVersionTable>(TestDatabase::Server::PostgreSql,
                                                                     host.database, "dbkru.tb_versao"));
    }
  }

  void TearDown() override {
    for (const Host& host : kHosts) {
      state(host.database).tryExec(std::string("drop table if exists ") + kItems);
    }
    kept_.clear();
    fs::remove_all(root_);
  }

  fs::path programFolder() const { return root_ / "program"; }
  fs::path hostFolder(const Host& host) const { return root_ / "hosts" / host.name; }
  fs::path fleet() const { return root_ / "fleet"; }

  // A state database at 3.3 with, when `items`, the scripts' table, empty.
  static void resetDatabase(const std::string& name, bool items) {
    TestDatabase database = state(name);
    database.exec("create schema if not exists dbkru");
    database.exec("drop table if exists dbkru.tb_versao");
    database.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
    database.exec("insert into dbkru.tb_versao values (3300, '3.3')");
    database.exec(std::string("drop table if exists ") + kItems);
    if (items) {
      database.exec(std::string("create table ") + kItems + " (id integer primary key)");
    }
  }

  // Runs the playbook over the three hosts, with the state password from a vars file only its owner
  // may read.
  clitest::ProcessResult playbook() const {
    Json hosts = Json::object();
    for (const Host& host : kHosts) {
      hosts[host.name] = {{"ansible_connection", "local"},
                          {"ansible_python_interpreter", "/usr/bin/python3"},
                          {"raduzizo_install_dir", clitest::utf8(hostFolder(host) / "program")},
                          {"raduzizo_work_dir", clitest::utf8(hostFolder(host) / "work")},
                          {"raduzizo_arguments", {"--estadual", "--uf", host.uf, "--server", "127.0.0.1"}}};
    }
    const Json inventory = {{"raduzizokru_linux",
                             {{"hosts", hosts},
                              {"vars",
                               {{"raduzizo_program_dir", clitest::utf8(programFolder())},
                                {"raduzizo_fleet_dir", clitest::utf8(fleet())}}}}}};
    clitest::writeFile(root_ / "inventory.json", inventory.dump(2));
    const fs::path secrets = root_ / "secrets.json";
    clitest::writeFile(secrets, Json{{"raduzizo_state_password", testsupport::statePassword()}}.dump());
    fs::permissions(secrets, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(root_ / "ansible-home");
    return clitest::runProcess(RADUZIZO_ANSIBLE_PLAYBOOK,
                               {"-i", clitest::utf8(root_ / "inventory.json"), "-e",
                                "@" + clitest::utf8(secrets), RADUZIZO_PLAYBOOK},
                               clitest::utf8(root_),
                               {{"HOME", clitest::utf8(root_ / "ansible-home")},
                                {"ANSIBLE_NOCOLOR", "1"},
                                {"ANSIBLE_RETRY_FILES_ENABLED", "0"},
                                {"ANSIBLE_LOCAL_TEMP", clitest::utf8(root_ / "ansible-home" / "tmp")}});
  }

  // The fleet summary's rows by host, as JSON, after checking that the CSV says the same.
  std::map<std::string, Json> summaryRows() const {
    const Json rows = readJson(fleet() / "summary.json");
    std::string csv = "host,outcome,exit_status,changed,failures,seconds,problem\n";
    std::map<std::string, Json> byHost;
    for (const Json& row : rows) {
      const auto number = [&](const char* name) {
        return row[name].is_null() ? std::string() : row[name].dump();
      };
      csv += "\"" + row.value("host", "") + "\"," + row.value("outcome", "") + "," + number("exitStatus") +
             "," + number("changed") + "," + number("failures") + "," + number("seconds") + ",\"" +
             row.value("problem", "") + "\"\n";
      byHost[row.value("host", "")] = row;
    }
    EXPECT_EQ(clitest::readFile(fleet() / "summary.csv"), csv);
    return byHost;
  }

  // Each host's fetched report says what its database holds, and its summary row is taken from it.
  void expectReportsMatch(const std::string& outcome, bool changed) const {
    const std::map<std::string, Json> rows = summaryRows();
    for (const Host& host : kHosts) {
      SCOPED_TRACE(host.name);
      const Json report = readJson(fleet() / "reports" / (host.name + ".json"));
      ASSERT_EQ(report["targets"].size(), 1U) << report;
      const Json& target = report["targets"][0];
      EXPECT_EQ(target.value("database", ""), host.database);
      EXPECT_EQ(target.value("outcome", ""), outcome);
      EXPECT_EQ(target.value("changed", !changed), changed);
      EXPECT_EQ(report.value("changed", -1), changed ? 1 : 0);
      EXPECT_EQ(report.value("finished", false), true);
      EXPECT_EQ(state(host.database).count("select * from dbkru.tb_versao where nu_versao = 3400"), 1);
      EXPECT_EQ(state(host.database).count(std::string("select * from ") + kItems), 2);
      ASSERT_EQ(rows.count(host.name), 1U);
      const Json& row = rows.at(host.name);
      EXPECT_EQ(row.value("outcome", ""), outcome);
      EXPECT_EQ(row.value("exitStatus", -1), report.value("exitStatus", -2));
      EXPECT_EQ(row.value("changed", -1), report.value("changed", -2));
      EXPECT_EQ(row.value("failures", -1), 0);
      EXPECT_EQ(row.value("seconds", -1.0), report.value("seconds", -2.0));
    }
  }

  fs::path root_;
  std::vector<std::unique_ptr<enginetest::KeptVersionTable>> kept_;
};

// The canary's run does not stamp (its database lacks the scripts' table), so the play stops after the
// first wave: the other hosts get nothing, their databases stay at 3.3, and the summary names them as
// not run.
TEST_F(AnsiblePlaybook, AWaveWhoseCanaryFailsStopsTheLaterWaves) {
  resetDatabase("pop11", false);
  resetDatabase("pop84", true);
  resetDatabase("pop", true);

  const clitest::ProcessResult r = playbook();

  EXPECT_NE(r.status, 0) << r.out << r.err;
  const auto counters = recap(r.out);
  ASSERT_EQ(counters.count("canary"), 1U) << r.out;
  EXPECT_EQ(counters.at("canary").at("failed"), 1) << r.out;
  EXPECT_EQ(counters.count("second") + counters.count("third"), 0U) << "no later wave ran\n" << r.out;
  for (const std::string database : {"pop84", "pop"}) {
    EXPECT_EQ(state(database).count("select * from dbkru.tb_versao where nu_versao = 3300"), 1) << database;
    EXPECT_EQ(state(database).count(std::string("select * from ") + kItems), 0) << database;
  }
  EXPECT_FALSE(fs::exists(hostFolder(kHosts[1])));
  EXPECT_FALSE(fs::exists(hostFolder(kHosts[2])));
  EXPECT_FALSE(fs::exists(fleet() / "reports" / "second.json"));

  const Json report = readJson(fleet() / "reports" / "canary.json");
  EXPECT_EQ(report.value("exitStatus", -1), 1);
  EXPECT_EQ(report.value("changed", -1), 0) << "both lines failed";
  EXPECT_EQ(report["targets"][0].value("outcome", ""), "not-stamped");
  const std::map<std::string, Json> rows = summaryRows();
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows.at("canary").value("outcome", ""), "not-stamped");
  EXPECT_EQ(rows.at("canary").value("failures", -1), 2);
  EXPECT_EQ(rows.at("canary").value("changed", -1), 0);
  EXPECT_EQ(rows.at("second").value("outcome", ""), "not-run");
  EXPECT_EQ(rows.at("third").value("outcome", ""), "not-run");
}

// Every wave succeeds and each host says it changed its database; a second run finds every database at
// 3.4 and reports changed=0 on every host, in the recap and in the reports.
TEST_F(AnsiblePlaybook, ASecondRunOfAStampedFleetChangesNothing) {
  for (const Host& host : kHosts) {
    resetDatabase(host.database, true);
  }

  clitest::ProcessResult r = playbook();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto counters = recap(r.out);
  for (const Host& host : kHosts) {
    ASSERT_EQ(counters.count(host.name), 1U) << r.out;
    EXPECT_EQ(counters.at(host.name).at("failed"), 0) << host.name;
    EXPECT_GE(counters.at(host.name).at("changed"), 1) << host.name;
  }
  expectReportsMatch("stamped", true);

  r = playbook();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  counters = recap(r.out);
  for (const Host& host : kHosts) {
    ASSERT_EQ(counters.count(host.name), 1U) << r.out;
    EXPECT_EQ(counters.at(host.name).at("changed"), 0) << host.name << "\n" << r.out;
    EXPECT_EQ(counters.at(host.name).at("failed"), 0) << host.name;
  }
  expectReportsMatch("current", false);
}

}  // namespace
