// Connecting to the real PostgreSQL server: the socket or a host, the server's refusals as error
// texts that never carry the password, and passwords of any bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::count;
using dbtest::errorOf;

const std::string kSocket = "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: ";

class PostgreSqlConnectionTest : public testing::Test {
 protected:
  void SetUp() override { pgtest::clearLibPqEnvironment(); }

  // Connects with the state-level profile changed by the test; "(no error)" when it connects.
  template <class Change>
  std::string connectWith(Change&& change) {
    db::TZConnection connection;
    pgtest::useStateProfile(connection);
    change(connection);
    std::string error = errorOf([&] { connection.Connect(); });
    EXPECT_EQ(connection.Connected(), error == "(no error)");
    return error;
  }
};

TEST_F(PostgreSqlConnectionTest, EmptyHostReachesTheSocketAndAGivenHostGoesOverTcp) {
  db::TZConnection connection;
  pgtest::useStateProfile(connection);
  db::TZQuery query(connection);
  EXPECT_EQ(count(query, "select 1 where inet_client_addr() is null and current_user = 'kruweb'"), 1);

  db::TZConnection tcp;
  pgtest::useStateProfile(tcp);
  tcp.HostName = "127.0.0.1";
  db::TZQuery tcpQuery(tcp);
  EXPECT_EQ(count(tcpQuery, "select 1 where inet_client_addr() = '127.0.0.1'"), 1);

  // Port 0 is the component's unset value and leaves libpq's default.
  EXPECT_EQ(connectWith([](db::TZConnection& connection) { connection.Port = 0; }), "(no error)");
}

TEST_F(PostgreSqlConnectionTest, RefusalsCarryTheServersTextTrimmedAndNeverThePassword) {
  const std::string wrong = testsupport::statePassword() + "x";
  const std::string refused = "FATAL:  password authentication failed for user \"kruweb\"";
  struct Case {
    std::string host;
    std::string database;
    int port;
    std::string error;
  };
  const Case cases[] = {
      {"", "pop11", 5432, "SQL Error: " + kSocket + refused},
      {"127.0.0.1", "pop11", 5432, pgtest::refusedOverTcpTwice(refused)},
      {"", "pop00", 5432, "SQL Error: " + kSocket + refused},
      {"", "pop11", 5433,
       "SQL Error: connection to server on socket \"/var/run/postgresql/.s.PGSQL.5433\" failed: No such file "
       "or "
       "directory\n\tIs the server running locally and accepting connections on that socket?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.database + " " + std::to_string(c.port));
    const std::string error = connectWith([&](db::TZConnection& connection) {
      connection.HostName = c.host;
      connection.Database = c.database;
      connection.Port = c.port;
      connection.Password = wrong;
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.find(wrong), std::string::npos);
  }
  EXPECT_EQ(connectWith([](db::TZConnection& connection) { connection.Database = "pop00"; }),
            "SQL Error: " + kSocket + "FATAL:  database \"pop00\" does not exist");
}

// Stops and starts the shared server with its script, which leaves the server none of this process's
// files (the servers' lock among them); true when that worked.
bool restartServer() {
  // From the root folder: the script runs commands as another user, who may not enter this one.
  return std::system("cd / && " RADUZIZO_TEST_SERVERS " stop postgresql >/dev/null && " RADUZIZO_TEST_SERVERS
                     " start postgresql >/dev/null") == 0;
}

// A server restart ends every connection: the one left from before is no longer alive, a statement on
// it loses it once, and Connect() opens a new one.
TEST_F(PostgreSqlConnectionTest, AServerRestartEndsTheConnectionAndTheNextConnectReplacesIt) {
  db::TZConnection connection;
  pgtest::useStateProfile(connection);
  db::TZQuery query(connection);
  EXPECT_EQ(count(query, "select 1"), 1);
  ASSERT_TRUE(restartServer());

  EXPECT_FALSE(connection.session().alive());
  connection.Connect();
  EXPECT_TRUE(connection.session().alive());
  EXPECT_EQ(count(query, "select 1"), 1);

  ASSERT_TRUE(restartServer());
  bool lost = false;
  try {
    dbtest::run(query, "select 1");
  } catch (const db::ConnectionLost& error) {
    lost = true;
    EXPECT_EQ(std::string(error.what()),
              "SQL Error: FATAL:  terminating connection due to administrator command");
  }
  EXPECT_TRUE(lost);
  EXPECT_FALSE(connection.Connected());
  dbtest::run(query, "select 1");
  EXPECT_TRUE(connection.Connected());
}

// A role of this test whose password holds a blank, a quote and a backslash. Only kruweb must give
// its password over the socket, so the role connects over 127.0.0.1, where every role must.
class PostgreSqlPasswordTest : public PostgreSqlConnectionTest {
 protected:
  void SetUp() override {
    PostgreSqlConnectionTest::SetUp();
    pgtest::admin("create role " + role_ + " login password " + pgtest::literal(password_));
  }
  void TearDown() override { pgtest::admin("drop role " + role_); }

  std::string connectAs(const std::string& password) {
    return connectWith([&](db::TZConnection& connection) {
      connection.HostName = "127.0.0.1";
      connection.User = role_;
      connection.Password = password;
    });
  }

  const std::string role_ = "pgtest_role_" + std::to_string(getpid());
  const std::string password_ = "pg \\ back'slash";
};

TEST_F(PostgreSqlPasswordTest, ExactBytesConnectAndNearMissesDoNot) {
  EXPECT_EQ(connectAs(password_), "(no error)");
  const std::string refused =
      pgtest::refusedOverTcpTwice("FATAL:  password authentication failed for user \"" + role_ + "\"");
  for (const char* nearMiss :
       {"pg  back'slash", "pg \\\\ back'slash", "pg \\ back''slash", "pg \\ back'slash "}) {
    SCOPED_TRACE(nearMiss);
    EXPECT_EQ(connectAs(nearMiss), refused);
  }
}

}  // namespace
