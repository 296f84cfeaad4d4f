// Faults in the middle of a run, on the real servers: a server that stops during a pass, a current
// directory that refuses the logs or fills up while they are written, a state database without its
// version table. Whatever ends the run, the statements committed before the fault stay in the database
// and the failures recorded before it stay on disk in their logs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/DbError.h"
#include "engine/UpdateEngine.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/RunErrors.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"
#include "tests/support/TmpfsMount.h"
#include "textio/IoError.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::runErrorOf;
using enginetest::ScratchDirectories;
using enginetest::TestDatabase;
using Calls = std::vector<std::string>;
using Ids = std::vector<int>;

using namespace enginetest::texts;

// The Firebird error text of a statement that failed, as the log and the message carry it: the
// statement went out with CR LF after it.
std::string firebirdError(const std::string& lines, int code, const std::string& explanation,
                          const std::string& sql) {
  return "SQL Error:  " + lines + ". Error Code: " + std::to_string(code) + ". " + explanation +
         " The SQL: " + sql + "\r\n; ";
}

// What the Firebird client says when the server has gone before the answer to a statement came.
const std::string kSystemError =
    "Unsuccessful execution caused by a system error that precludes successful execution of subsequent "
    "statements";
std::string firebirdNoAnswer(const std::string& sql) {
  return firebirdError("Error reading data from the connection.", -902, kSystemError, sql);
}
std::string firebirdTableUnknown(const std::string& table, const std::string& sql) {
  return firebirdError(
      "Dynamic SQL Error SQL error code = -204 Table unknown " + table + " At line 1, column 13", -204,
      "Undefined name", sql);
}

std::string record(const std::string& line, const std::string& error) {
  return line + " - " + error + "\r\n";
}

// The error a lost connection ends the run with, after its statement failed with `reason`.
std::string lostConnection(const std::string& reason, const std::string& log) {
  return "Connection to the server lost (" + reason + "). The statement of the last record in " + log +
         " may or may not have been committed: check it in the database; no later line was run";
}

// Starts or stops the shared test servers ("start", "stop firebird", ...); true when that worked.
bool testServers(const std::string& arguments) {
  // From the root folder: the script runs commands as other users, who cannot enter the scratch folders.
  const std::string command = "cd / && " RADUZIZO_TEST_SERVERS " " + arguments + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

// A front end that also does something of its own once a given number of statements has been executed,
// in the middle of a pass, as a fault would strike.
class FaultingFrontEnd : public RecordingFrontEnd {
 public:
  void afterStatement(int count, std::function<void()> action) { actions_[count] = std::move(action); }

  void statementDone(bool failed) override {
    RecordingFrontEnd::statementDone(failed);
    const auto action = actions_.find(++statements_);
    if (action != actions_.end()) {
      action->second();
    }
  }

 private:
  std::map<int, std::function<void()>> actions_;
  int statements_ = 0;
};

// The local databases prepared for a run: the version table in the product database and a table of
// this process in each database. Every look at them opens a connection of its own, so they can be
// looked at after a server was stopped and started again.
class LocalFault : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDatabase product(TestDatabase::Server::Firebird, enginetest::kProductAttachName);
    product.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    product.exec("insert into TB_VERSAO values (3300, '3.3')");
    product.exec("recreate table " + items_ + " (ID integer not null primary key, NOTE varchar(20))");
    TestDatabase pel(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
    pel.exec("recreate table " + pelItems_ + " (ID integer not null primary key)");
    frontEnd_.chooseInstallationType(0);
    engine_ = std::make_unique<UpdateEngine>(
        frontEnd_, frontEnd_, EngineSettings{testsupport::localPassword(), "", dirs_.scriptDirectory()});
    engine_->setObserver(&frontEnd_);
  }

  void TearDown() override {
    engine_.reset();  // commits and detaches, so that the tables can be dropped
    TestDatabase product(TestDatabase::Server::Firebird, enginetest::kProductAttachName);
    product.tryExec("drop table " + items_);
    TestDatabase pel(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
    pel.tryExec("drop table " + pelItems_);
  }

  std::string item(int id) const {
    return "insert into " + items_ + " (ID, NOTE) values (" + std::to_string(id) + ", 'item')";
  }
  std::string pelItem(int id) const {
    return "insert into " + pelItems_ + " (ID) values (" + std::to_string(id) + ")";
  }

  // The ids another connection sees committed, of those up to `last`.
  Ids committedItems(int last) { return committedIds(enginetest::kProductAttachName, items_, last); }
  Ids committedPelItems(int last) { return committedIds(enginetest::kPelAttachName, pelItems_, last); }
  // Rows of the version table with the given version.
  int versionRows(const std::string& version) {
    TestDatabase product(TestDatabase::Server::Firebird, enginetest::kProductAttachName);
    return product.count("select * from TB_VERSAO where NU_VERSAO = " + version);
  }

  enginetest::SharedTablesLock lock_;  // first in, last out
  enginetest::KeptVersionTable version_{TestDatabase::Server::Firebird, enginetest::kProductAttachName,
                                        "TB_VERSAO"};
  ScratchDirectories dirs_;
  const std::string items_ = enginetest::uniqueName("FAULT_ITEMS");
  const std::string pelItems_ = enginetest::uniqueName("FAULT_PEL_ITEMS");
  FaultingFrontEnd frontEnd_;
  std::unique_ptr<UpdateEngine> engine_;

 private:
  static Ids committedIds(const std::string& attachName, const std::string& table, int last) {
    TestDatabase database(TestDatabase::Server::Firebird, attachName);
    Ids ids;
    for (int id = 1; id <= last; ++id) {
      if (database.count("select * from " + table + " where ID = " + std::to_string(id)) == 1) {
        ids.push_back(id);
      }
    }
    return ids;
  }
};

// The server is stopped in the middle of pass 1 and started again only once the run is over. Whatever
// way the test ends, the servers are started again for every test after it.
class LocalServerStops : public LocalFault {
 protected:
  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(testServers("start")) << "the test servers did not come back";
    LocalFault::TearDown();
  }
};

TEST_F(LocalServerStops, TheLostStatementIsShownAndLoggedOnceThenTheRunEndsAndTheNextRunConnectsAgain) {
  const std::string bad = "insert into FAULT_NOSUCH (ID) values (9)";
  dirs_.writeScript("insert_KRU.sql",
                    item(1) + "\r\n" + bad + "\r\n" + item(2) + "\r\n" + item(3) + "\r\n" + item(4) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", item(5) + "\r\n");
  dirs_.writeScript("insert_PEL.sql", pelItem(1) + "\r\n");
  frontEnd_.afterStatement(3, [] { ASSERT_TRUE(testServers("stop firebird")); });

  EXPECT_EQ(runErrorOf<db::ConnectionLost>(*engine_), lostConnection(firebirdNoAnswer(item(3)), "log.txt"));

  const std::string badError = firebirdTableUnknown("FAULT_NOSUCH", bad);
  const std::string dir = dirs_.scriptDirectory();
  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "pass 1 " + dir + "insert_KRU.sql -> log.txt",
                   "statement ok", "message: " + kFailurePrefix + badError, "statement failed",
                   "statement ok", "message: " + kFailurePrefix + firebirdNoAnswer(item(3)),
                   "statement failed", "default cursor", "destroy wait window"}));
  EXPECT_EQ(engine_->FailureCount(), 2);
  EXPECT_EQ(dirs_.readLog("log.txt"), record(bad, badError) + record(item(3), firebirdNoAnswer(item(3))));
  EXPECT_FALSE(dirs_.logExists("logO.txt"));
  EXPECT_FALSE(dirs_.logExists("logPEL.txt"));
  EXPECT_FALSE(engine_->ZConnection1.Connected());

  // Both connections are replaced: the product one was let go, the PEL one no longer answers.
  ASSERT_TRUE(testServers("start firebird"));
  EXPECT_EQ(committedItems(6), (Ids{1, 2}));
  EXPECT_EQ(versionRows("3400"), 0);
  dirs_.writeScript("insert_KRU.sql", item(3) + "\r\n" + item(4) + "\r\n");
  frontEnd_.forget();
  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_EQ(committedItems(6), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(committedPelItems(1), Ids{1});
  EXPECT_EQ(versionRows("3400"), 1);
}

// Another attachment ends the PEL connection in the middle of pass 3; the next run attaches it again.
TEST_F(LocalFault, APelAttachmentEndedByTheServerEndsTheRunAndIsReplacedByTheNextOne) {
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", pelItem(1) + "\r\n" + pelItem(2) + "\r\n" + pelItem(3) + "\r\n");
  frontEnd_.afterStatement(2, [this] {
    TestDatabase pel(TestDatabase::Server::Firebird, enginetest::kPelAttachName);
    pel.exec(
        "delete from mon$attachments where mon$attachment_id <> current_connection and "
        "mon$remote_process is not null and mon$remote_pid = " +
        std::to_string(::getpid()));
  });

  const std::string error = runErrorOf<db::ConnectionLost>(*engine_);

  const Calls messages = frontEnd_.messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string lostText = messages[0].substr(kFailurePrefix.size());
  EXPECT_EQ(error, lostConnection(lostText, "logPEL.txt"));
  EXPECT_NE(lostText.find("connection shutdown"), std::string::npos) << lostText;
  EXPECT_EQ(dirs_.readLog("logPEL.txt"), record(pelItem(2), lostText));
  EXPECT_EQ(committedPelItems(3), Ids{1});
  EXPECT_EQ(versionRows("3400"), 0);

  dirs_.writeScript("insert_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", pelItem(2) + "\r\n" + pelItem(3) + "\r\n");
  frontEnd_.forget();
  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_EQ(committedPelItems(3), (Ids{1, 2, 3}));
}

// The same with the state database on PostgreSQL, prepared as a run needs it: the version table in
// schema dbkru of pop11 and a table of this process.
class StateServerStops : public ::testing::Test {
 protected:
  StateServerStops() { enginetest::clearPostgreSqlEnvironment(); }

  void SetUp() override {
    TestDatabase pop11(TestDatabase::Server::PostgreSql, "pop11");
    pop11.exec("create schema if not exists dbkru");
    pop11.exec("drop table if exists dbkru.tb_versao");
    pop11.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
    pop11.exec("insert into dbkru.tb_versao values (3300, '3.3')");
    pop11.exec("drop table if exists " + items_);
    pop11.exec("create table " + items_ + " (id integer primary key, note varchar(20))");
    frontEnd_.chooseInstallationType(1);
    frontEnd_.chooseState(25, "SP - 11");
    frontEnd_.serverAddressAnswer = "127.0.0.1";
    // One line at a time, so that the server stops between two lines' answers with nothing in flight;
    // a link lost with lines in flight has tests of its own.
    EngineSettings settings{"", testsupport::statePassword(), dirs_.scriptDirectory()};
    settings.Pipeline = false;
    engine_ = std::make_unique<UpdateEngine>(frontEnd_, frontEnd_, std::move(settings));
    engine_->setObserver(&frontEnd_);
  }

  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(testServers("start")) << "the test servers did not come back";
    TestDatabase pop11(TestDatabase::Server::PostgreSql, "pop11");
    pop11.tryExec("drop table if exists " + items_);
  }

  std::string item(int id) const {
    return "insert into " + items_ + " (id, note) values (" + std::to_string(id) + ", 'item')";
  }
  Ids committedItems(int last) {
    TestDatabase pop11(TestDatabase::Server::PostgreSql, "pop11");
    Ids ids;
    for (int id = 1; id <= last; ++id) {
      if (pop11.count("select * from " + items_ + " where id = " + std::to_string(id)) == 1) {
        ids.push_back(id);
      }
    }
    return ids;
  }

  enginetest::SharedTablesLock lock_;  // first in, last out
  enginetest::KeptVersionTable version_{TestDatabase::Server::PostgreSql, "pop11", "dbkru.tb_versao"};
  ScratchDirectories dirs_;
  const std::string items_ = enginetest::uniqueName("dbkru.fault_items");
  FaultingFrontEnd frontEnd_;
  std::unique_ptr<UpdateEngine> engine_;
};

TEST_F(StateServerStops, TheLostStatementIsShownAndLoggedOnceThenTheRunEndsAndTheNextRunConnectsAgain) {
  const std::string bad = "insert into dbkru.fault_nosuch (id) values (9)";
  dirs_.writeScript("insert_KRU_p.sql",
                    item(1) + "\r\n" + bad + "\r\n" + item(2) + "\r\n" + item(3) + "\r\n" + item(4) + "\r\n");
  dirs_.writeScript("insert_option_KRU_p.sql", item(5) + "\r\n");
  frontEnd_.afterStatement(3, [] { ASSERT_TRUE(testServers("stop postgresql")); });

  // The server said goodbye to the idle connection as it shut down; the next statement reads it.
  const std::string goodbye = "SQL Error: FATAL:  terminating connection due to administrator command";
  EXPECT_EQ(runErrorOf<db::ConnectionLost>(*engine_), lostConnection(goodbye, "log.txt"));

  const std::string badError =
      "SQL Error: ERROR:  relation \"dbkru.fault_nosuch\" does not exist\n"
      "LINE 1: insert into dbkru.fault_nosuch (id) values (9)\n"
      "                    ^";
  const std::string dir = dirs_.scriptDirectory();
  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "pass 1 " + dir + "insert_KRU_p.sql -> log.txt",
                   "statement ok", "message: " + kFailurePrefix + badError, "statement failed",
                   "statement ok", "message: " + kFailurePrefix + goodbye, "statement failed",
                   "default cursor", "destroy wait window"}));
  EXPECT_EQ(engine_->FailureCount(), 2);
  EXPECT_EQ(dirs_.readLog("log.txt"), record(bad, badError) + record(item(3), goodbye));
  EXPECT_FALSE(dirs_.logExists("logO.txt"));

  ASSERT_TRUE(testServers("start postgresql"));
  EXPECT_EQ(committedItems(6), (Ids{1, 2}));
  dirs_.writeScript("insert_KRU_p.sql", item(3) + "\r\n" + item(4) + "\r\n");
  frontEnd_.forget();
  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_EQ(committedItems(6), (Ids{1, 2, 3, 4, 5}));
  TestDatabase pop11(TestDatabase::Server::PostgreSql, "pop11");
  EXPECT_EQ(pop11.count("select * from dbkru.tb_versao where nu_versao = 3400"), 1);
}

// A line that ends its own connection: one message, one record, and not one of the lines after it.
TEST_F(StateServerStops, ALineThatEndsItsOwnConnectionIsTheLastOneTried) {
  std::string script = item(1) + "\r\nselect pg_terminate_backend(pg_backend_pid())\r\n";
  for (int id = 2; id <= 200; ++id) {
    script += item(id) + "\r\n";
  }
  dirs_.writeScript("insert_KRU_p.sql", script);
  dirs_.writeScript("insert_option_KRU_p.sql", item(201) + "\r\n");

  const std::string error = runErrorOf<db::ConnectionLost>(*engine_);

  const Calls messages = frontEnd_.messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string lostText = messages[0].substr(kFailurePrefix.size());
  EXPECT_EQ(lostText.rfind("SQL Error: FATAL:  terminating connection due to administrator command", 0), 0u)
      << lostText;
  EXPECT_EQ(error, lostConnection(lostText, "log.txt"));
  EXPECT_EQ(dirs_.readLog("log.txt"), record("select pg_terminate_backend(pg_backend_pid())", lostText));
  EXPECT_EQ(committedItems(201), Ids{1});
  EXPECT_FALSE(dirs_.logExists("logO.txt"));
}

// A tmpfs mounted on a fresh folder that becomes the current directory, where the run creates its logs;
// unmounted again, after the previous current directory is restored.
class CurrentDirectoryOnTmpfs {
 public:
  CurrentDirectoryOnTmpfs(const std::filesystem::path& folder, const std::string& options)
      : mount_(folder.string(), 0, options.c_str()), previous_(std::filesystem::current_path()) {
    if (!mount_.failure().empty()) {
      throw std::runtime_error(mount_.failure());
    }
    std::filesystem::current_path(folder);
  }
  ~CurrentDirectoryOnTmpfs() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentDirectoryOnTmpfs(const CurrentDirectoryOnTmpfs&) = delete;
  CurrentDirectoryOnTmpfs& operator=(const CurrentDirectoryOnTmpfs&) = delete;

  void remountReadOnly() {
    if (!mount_.remountReadOnly()) {
      throw std::runtime_error(mount_.failure());
    }
  }

 private:
  testsupport::TmpfsMount mount_;  // unmounted after the previous current directory is restored
  std::filesystem::path previous_;
};

// The code and text of the I/O error a run ends with.
std::string ioErrorOf(UpdateEngine& engine) {
  try {
    engine.Run();
  } catch (const textio::IoError& e) {
    return std::to_string(e.code()) + " " + e.what();
  } catch (const std::exception& e) {
    return std::string("another kind of error: ") + e.what();
  }
  return "no error";
}

TEST_F(LocalFault, AReadOnlyLogFolderEndsTheRunBeforeTheFirstStatementAndKeepsAnOldLog) {
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n");
  dirs_.writeScript("insert_option_KRU.sql", item(2) + "\r\n");
  dirs_.writeScript("insert_PEL.sql", pelItem(1) + "\r\n");
  CurrentDirectoryOnTmpfs logs(dirs_.workPath("logs"), "size=64k");
  dirs_.writeLog("logs/log.txt", "an earlier run's record\r\n");
  logs.remountReadOnly();

  EXPECT_EQ(ioErrorOf(*engine_), "5 File access denied");

  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor",
                   "pass 1 " + dirs_.scriptDirectory() + "insert_KRU.sql -> log.txt", "default cursor",
                   "destroy wait window"}));
  EXPECT_EQ(dirs_.readLog("logs/log.txt"), "an earlier run's record\r\n");
  EXPECT_EQ(committedItems(2), Ids{});
  EXPECT_EQ(versionRows("3400"), 0);
}

TEST_F(LocalFault, ADiskThatFillsUpEndsTheRunWithEveryRecordBeforeItOnDisk) {
  // Failures long enough to fill 64 KiB in some twenty records, each after a statement that commits.
  const std::string bad = "insert into FAULT_NOSUCH (ID) values (9) /*" + std::string(1500, 'x') + "*/";
  const int blocks = 40;
  std::string script;
  std::string allRecords;
  for (int id = 1; id <= blocks; ++id) {
    script += item(id) + "\r\n" + bad + "\r\n";
    allRecords += record(bad, firebirdTableUnknown("FAULT_NOSUCH", bad));
  }
  dirs_.writeScript("insert_KRU.sql", script);
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", "");
  CurrentDirectoryOnTmpfs logs(dirs_.workPath("logs"), "size=64k");

  EXPECT_EQ(ioErrorOf(*engine_), "101 Disk full");

  // The log holds every byte that fit: the records before the fault whole, then the start of the one
  // whose writing failed. Its failure was shown but is not counted.
  const std::string log = dirs_.readLog("logs/log.txt");
  EXPECT_EQ(log.size(), 64u * 1024u);
  EXPECT_EQ(log, allRecords.substr(0, log.size()));
  const std::size_t wholeRecords = log.size() / record(bad, firebirdTableUnknown("FAULT_NOSUCH", bad)).size();
  EXPECT_EQ(engine_->FailureCount(), static_cast<int>(wholeRecords));
  const Calls messages = frontEnd_.messages();
  EXPECT_EQ(messages.size(), wholeRecords + 1);
  const Calls seen = frontEnd_.servicesAndProgress();
  EXPECT_EQ(Calls(seen.end() - 3, seen.end()),
            (Calls{"message: " + kFailurePrefix + firebirdTableUnknown("FAULT_NOSUCH", bad), "default cursor",
                   "destroy wait window"}));

  // Every insert before the fault stays committed, and nothing after it ran.
  Ids before;
  for (int id = 1; id <= static_cast<int>(wholeRecords) + 1; ++id) {
    before.push_back(id);
  }
  EXPECT_EQ(committedItems(blocks), before);
  EXPECT_EQ(versionRows("3400"), 0);
}

// A state database whose schema lacks the version table.
TEST(StateFault, AMissingVersionTableEndsTheRunAtTheProbeWithNoScriptOpenedAndNoLogTouched) {
  enginetest::clearPostgreSqlEnvironment();
  const enginetest::SharedTablesLock lock;
  const enginetest::KeptVersionTable version(TestDatabase::Server::PostgreSql, "pop11", "dbkru.tb_versao");
  TestDatabase pop11(TestDatabase::Server::PostgreSql, "pop11");
  pop11.exec("create schema if not exists dbkru");
  pop11.exec("drop table if exists dbkru.tb_versao");
  ScratchDirectories dirs;
  // A script that would fail if it ran: the run must not get that far.
  dirs.writeScript("insert_KRU_p.sql", "not a statement\r\n");
  dirs.writeScript("insert_option_KRU_p.sql", "not a statement\r\n");
  dirs.writeLog("log.txt", "an earlier run's record\r\n");
  RecordingFrontEnd frontEnd;
  frontEnd.chooseInstallationType(1);
  frontEnd.chooseState(25, "SP - 11");
  frontEnd.serverAddressAnswer = "127.0.0.1";
  UpdateEngine engine(frontEnd, frontEnd,
                      EngineSettings{"", testsupport::statePassword(), dirs.scriptDirectory()});
  engine.setObserver(&frontEnd);

  EXPECT_EQ(runErrorOf<db::DbError>(engine),
            "SQL Error: ERROR:  relation \"dbkru.tb_versao\" does not exist\n"
            "LINE 1: select * from dbkru.tb_versao where nu_versao = 3400\n"
            "                      ^");

  EXPECT_EQ(frontEnd.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "default cursor", "destroy wait window"}));
  EXPECT_EQ(dirs.readLog("log.txt"), "an earlier run's record\r\n");
  EXPECT_FALSE(dirs.logExists("logO.txt"));
}

}  // namespace
}  // namespace engine
