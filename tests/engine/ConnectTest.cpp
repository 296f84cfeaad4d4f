// Connecting for real: the fixed messages of refused connects, a PEL database that refuses while the
// product one answers, where the state-level connection goes, and later runs after the operator changed
// the installation type or the state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/UpdateEngine.h"
#include "tests/db/PostgreSqlTestSupport.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/StateDatabase.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::ScratchDirectories;
using enginetest::StateDatabase;
using enginetest::TestDatabase;
using enginetest::WindowChoice;
using Calls = std::vector<std::string>;
using namespace enginetest::texts;

class Connect : public ::testing::Test {
 protected:
  Connect() { enginetest::clearPostgreSqlEnvironment(); }

  std::unique_ptr<UpdateEngine> makeEngine(std::string localPassword = testsupport::localPassword(),
                                           std::string statePassword = testsupport::statePassword()) {
    auto engine = std::make_unique<UpdateEngine>(
        frontEnd_, frontEnd_,
        EngineSettings{std::move(localPassword), std::move(statePassword), dirs_.scriptDirectory()});
    engine->setObserver(&frontEnd_);
    return engine;
  }

  // Whether the query's connection answers the select with at least one row.
  static bool answers(db::TZQuery& query, const std::string& select) {
    query.Close();
    query.ClearSQL();
    query.SetSQL(select);
    query.Open();
    const bool any = query.RecordCount() > 0;
    query.Close();
    return any;
  }

  enginetest::SharedTablesLock lock_;  // first in, last out
  ScratchDirectories dirs_;
  RecordingFrontEnd frontEnd_;
};

TEST_F(Connect, ARefusedConnectShowsTheFixedMessageOnlyAndTellsTheObserverWhy) {
  const std::string wrong = "not the password";
  const struct {
    const char* what;
    WindowChoice choice;
    bool wrongLocal;
    bool wrongState;
    std::string reason;
  } cases[] = {
      {"local, wrong password", {0, -1, "", ""}, true, false, "Your user name and password are not defined"},
      {"state, wrong password",
       {1, 25, "SP - 11", "127.0.0.1"},
       false,
       true,
       "password authentication failed for user \"kruweb\""},
      {"state, no database for the code",
       {1, 0, "AC - 68", "127.0.0.1"},
       false,
       false,
       "database \"pop68\" does not exist"},
      // The typed address is where the connection goes: here a socket folder with no server in it.
      {"state, server address",
       {1, 25, "SP - 11", "  /nonexistent-engine-socket  "},
       false,
       false,
       "/nonexistent-engine-socket/.s.PGSQL.5432"},
  };
  // AC's database, pop68, must be absent: one a test left behind goes first.
  pgtest::admin("set client_min_messages = warning; drop database if exists pop68 with (force)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frontEnd_.forget();
    frontEnd_.choose(c.choice);
    auto engine = makeEngine(c.wrongLocal ? wrong : testsupport::localPassword(),
                             c.wrongState ? wrong : testsupport::statePassword());

    EXPECT_EQ(engine->Run(), RunOutcome::Refused);

    EXPECT_EQ(frontEnd_.serviceCalls(), (Calls{"show wait window", "message: " + kProductRefused,
                                               "default cursor", "destroy wait window"}));
    const Calls progress = frontEnd_.progress();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_NE(progress[0].find(c.reason), std::string::npos) << progress[0];
    EXPECT_EQ(progress[0].find(wrong), std::string::npos) << "the password must not be shown";
    EXPECT_FALSE(engine->ZConnection1.Connected());
    EXPECT_FALSE(engine->ZConnection2.Connected());
    // The state-level profile names its schema before connecting, and keeps it after a refusal.
    EXPECT_EQ(engine->SchemaPrefix, c.choice.installationType == 1 ? "dbkru." : "");
  }
}

// The PEL database refuses this test process while the product database answers: an on-connect trigger
// fails for attachments from this process only, so nothing else that uses the server notices.
class ConnectWithPelRefused : public Connect {
 protected:
  void SetUp() override {
    product_.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    product_.exec("insert into TB_VERSAO values (3400, '3.4')");
    pel_.exec("create or alter trigger " + trigger_ +
              " active on connect as declare refused integer; begin if (rdb$get_context('SYSTEM', "
              "'CLIENT_PID') = '" +
              std::to_string(::getpid()) + "') then refused = 1 / 0; end");
  }
  void TearDown() override { pel_.tryExec("drop trigger " + trigger_); }

  enginetest::KeptVersionTable version_{TestDatabase::Server::Firebird, enginetest::kProductAttachName,
                                        "TB_VERSAO"};
  // Opened before the trigger exists, so they stay usable while it refuses this process.
  TestDatabase product_{TestDatabase::Server::Firebird, enginetest::kProductAttachName};
  TestDatabase pel_{TestDatabase::Server::Firebird, enginetest::kPelAttachName};
  const std::string trigger_ = enginetest::uniqueName("ENGINE_REFUSE");
};

TEST_F(ConnectWithPelRefused, TheProductConnectionStaysOpenAndTheNextRunConnectsOnlyPel) {
  frontEnd_.chooseInstallationType(0);
  auto engine = makeEngine();

  EXPECT_EQ(engine->Run(), RunOutcome::Refused);

  EXPECT_EQ(frontEnd_.serviceCalls(),
            (Calls{"show wait window", "message: " + kPelRefused, "default cursor", "destroy wait window"}));
  const Calls progress = frontEnd_.progress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_NE(progress[0].find("divide by zero"), std::string::npos) << progress[0];
  EXPECT_TRUE(engine->ZConnection1.Connected());
  EXPECT_FALSE(engine->ZConnection2.Connected());
  // Mark the product attachment, to recognise it in the next run.
  EXPECT_TRUE(
      answers(engine->ZQuery1,
              "select rdb$set_context('USER_SESSION', 'ENGINE_MARK', 'first run') from rdb$database"));

  pel_.exec("drop trigger " + trigger_);
  frontEnd_.forget();

  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kAlreadyCurrent}));
  EXPECT_TRUE(frontEnd_.progress().empty());
  EXPECT_TRUE(engine->ZConnection2.Connected());
  EXPECT_TRUE(answers(
      engine->ZQuery1,
      "select * from rdb$database where rdb$get_context('USER_SESSION', 'ENGINE_MARK') = 'first run'"))
      << "the product connection was opened again";
  EXPECT_TRUE(answers(engine->ZQuery2, "select * from rdb$database"));
}

TEST_F(Connect, TheTrimmedServerAddressIsTheHostAndABlankOneLeavesTheDefault) {
  StateDatabase pop11("pop11", 3400);
  frontEnd_.chooseInstallationType(1);
  frontEnd_.chooseState(25, "SP - 11");
  {
    frontEnd_.serverAddressAnswer = " 127.0.0.1\t";
    auto engine = makeEngine();
    ASSERT_TRUE(engine->ValidateAndConnect());
    EXPECT_EQ(engine->ZConnection1.HostName, "127.0.0.1");
    EXPECT_TRUE(answers(engine->ZQuery1, "select 1 where inet_client_addr() = '127.0.0.1'"));
  }
  {
    frontEnd_.serverAddressAnswer = "   ";
    auto engine = makeEngine();
    ASSERT_TRUE(engine->ValidateAndConnect());
    EXPECT_EQ(engine->ZConnection1.HostName, "");
    // The client library's default on this system: the local socket, which has no client address.
    EXPECT_TRUE(answers(engine->ZQuery1, "select 1 where inet_client_addr() is null"));
  }
}

// Each database holds a version table of its own; which one a run probes shows where it went.
class ConnectAgain : public Connect {
 protected:
  void SetUp() override {
    product_.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    product_.exec("insert into TB_VERSAO values (3400, '3.4')");
  }
  void chooseState(int index, const std::string& text) { frontEnd_.choose({1, index, text, "127.0.0.1"}); }

  enginetest::KeptVersionTable version_{TestDatabase::Server::Firebird, enginetest::kProductAttachName,
                                        "TB_VERSAO"};
  TestDatabase product_{TestDatabase::Server::Firebird, enginetest::kProductAttachName};
};

TEST_F(ConnectAgain, AChangedInstallationTypeIsWhereTheNextRunGoes) {
  StateDatabase pop11("pop11", 3400);
  auto engine = makeEngine();

  chooseState(25, "SP - 11");
  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);
  EXPECT_EQ(engine->SchemaPrefix, "dbkru.");

  // Local: the Firebird product database, probed without the state schema.
  frontEnd_.chooseInstallationType(0);
  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);
  EXPECT_EQ(engine->SchemaPrefix, "");
  EXPECT_EQ(engine->ZConnection1.HostName, "");
  EXPECT_TRUE(engine->ZConnection2.Connected());
  EXPECT_TRUE(answers(engine->ZQuery1, "select * from rdb$database"));

  chooseState(25, "SP - 11");
  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);
  EXPECT_TRUE(answers(engine->ZQuery1, "select 1 where current_database() = 'pop11'"));
  EXPECT_EQ(frontEnd_.messages(), (Calls{kAlreadyCurrent, kAlreadyCurrent, kAlreadyCurrent}));
}

TEST_F(ConnectAgain, AChangedStateIsWhereTheNextRunGoes) {
  StateDatabase pop11("pop11", 3400);
  StateDatabase pop84("pop84", 3300);
  dirs_.writeScript("insert_KRU_p.sql", pop84.item(1));
  dirs_.writeScript("insert_option_KRU_p.sql", pop84.item(2));
  auto engine = makeEngine();

  chooseState(25, "SP - 11");
  EXPECT_EQ(engine->Run(), RunOutcome::AlreadyCurrent);

  chooseState(11, "MS - 84");
  EXPECT_EQ(engine->Run(), RunOutcome::Stamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kAlreadyCurrent, kStamped}));
  EXPECT_EQ(pop84.stampedRows(), 2);
  EXPECT_TRUE(pop84.committed(1) && pop84.committed(2));
  EXPECT_EQ(pop11.rowsAt(3200), 1);
}

// A state-level connect the server refused leaves "dbkru." behind; the local run after it does not use it.
TEST_F(ConnectAgain, ALocalRunAfterARefusedStateConnectProbesAndRunsTheLocalDatabase) {
  product_.exec("delete from TB_VERSAO");
  product_.exec("insert into TB_VERSAO values (3300, '3.3')");
  const std::string table = enginetest::uniqueName("CONNECT_ITEMS");
  product_.exec("recreate table " + table + " (ID integer)");
  dirs_.writeScript("insert_KRU.sql", "insert into " + table + " (ID) values (1)\r\n");
  dirs_.writeScript("insert_option_KRU.sql", "");
  dirs_.writeScript("insert_PEL.sql", "");
  {
    auto engine = makeEngine(testsupport::localPassword(), testsupport::statePassword() + "x");
    chooseState(25, "SP - 11");
    EXPECT_EQ(engine->Run(), RunOutcome::Refused);
    EXPECT_EQ(engine->SchemaPrefix, "dbkru.");

    frontEnd_.chooseInstallationType(0);
    EXPECT_EQ(engine->Run(), RunOutcome::Stamped);
    EXPECT_EQ(engine->SchemaPrefix, "");
    EXPECT_EQ(frontEnd_.messages(), (Calls{kProductRefused, kStamped}));
  }
  EXPECT_EQ(product_.count("select * from " + table + " where ID = 1"), 1);
  EXPECT_EQ(product_.count("select * from TB_VERSAO where NU_VERSAO = 3400"), 1);
  product_.tryExec("drop table " + table);
}

}  // namespace
}  // namespace engine
