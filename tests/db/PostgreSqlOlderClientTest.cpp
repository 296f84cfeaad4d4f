// The PostgreSQL driver on a client library older than the one installed, made so by taking some of
// its functions as missing: without PQconnectdbParams (before 9.0) the driver connects with a
// connection string, without pipeline mode (before 14) a statement with parameters takes two round
// trips. The real
// library does the work underneath. The library is loaded once per process, so this file is built
// once per kind of library (tests/db/CMakeLists.txt), the kind named by RADUZIZO_OLDER_CLIENT.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "db/ClientLibrary.h"
#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::count;
using dbtest::errorOf;
using dbtest::run;
using pgtest::literal;

// A libpq of 9.0 to 13: a connection string, and a statement with parameters pipelined with its commit.
struct WithoutConnectdbParams {
  static std::set<std::string, std::less<>> missing() { return {"PQconnectdbParams"}; }
  // What the backend last ran after a statement with parameters that succeeded.
  static constexpr const char* kLastAfterParameters = "BEGIN ISOLATION LEVEL READ COMMITTED";
};

// A libpq before 9.0, such as libpq81.dll: a connection string, and two round trips for a statement with
// parameters.
struct WithoutConnectdbParamsOrPipelineMode {
  static std::set<std::string, std::less<>> missing() {
    return {"PQconnectdbParams", "PQenterPipelineMode", "PQpipelineSync", "PQexitPipelineMode"};
  }
  static constexpr const char* kLastAfterParameters = "COMMIT;BEGIN ISOLATION LEVEL READ COMMITTED";
};

// What the backend last ran after a statement without parameters that succeeded, whatever the library:
// the line (sent with CR LF after it) and its commit in one query.
std::string lastAfter(const std::string& line) {
  return line + "\r\n\n;COMMIT;BEGIN ISOLATION LEVEL READ COMMITTED";
}

using Client = RADUZIZO_OLDER_CLIENT;

const std::string kTcp = "connection to server at \"127.0.0.1\", port 5432 failed: ";

class PostgreSqlOlderClientTest : public pgtest::ScratchSchema {
 protected:
  static void SetUpTestSuite() {
    // Before anything of this process loads libpq.
    db::functionsTakenAsMissing() = Client::missing();
    ScratchSchema::SetUpTestSuite();
  }

  void SetUp() override {
    ScratchSchema::SetUp();
    ASSERT_EQ(db::functionsTakenAsMissing(), Client::missing());
    pgtest::useStateProfile(connection_);
    // The ways this library takes for lines that are not sent ahead, which sending ahead keeps for the
    // lines that may not go ahead.
    connection_.Pipeline = false;
  }

  int committed(const std::string& where) {
    return observer_.count("select 1 from " + t_ + " where " + where);
  }
  std::string insert(int id) const {
    return "insert into " + t_ + " (id, q) values (" + std::to_string(id) +
           ", current_setting('transaction_isolation'))";
  }
  std::int64_t rowsChanged(const std::string& line) {
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(line);
    return query_.ExecSQLCountingRows();
  }
  // The state and last statement of the backend under test, as the server shows them.
  int backendIs(const std::string& state, const std::string& lastQuery) {
    observer_.count("select pg_stat_clear_snapshot()");
    return observer_.count("select 1 from " + t_ + "_backend b join pg_stat_activity a on a.pid = b.pid" +
                           " where a.state = " + literal(state) + " and a.query = " + literal(lastQuery));
  }

  const std::string t_ = table();
  pgtest::Observer observer_;
  db::TZConnection connection_;
  db::TZQuery query_{connection_};
};

// A role of the test whose password holds a blank, both quotes and a backslash, owning a database
// whose name holds them too; such roles must give their password over 127.0.0.1.
TEST_F(PostgreSqlOlderClientTest, ConnectionStringCarriesAnyByteOfPasswordAndDatabaseName) {
  const std::string role = "kru_pg_old_" + std::to_string(getpid());
  const std::string password = "old pw 'q\" \\b";
  const std::string database = "pgtest old'\"\\" + std::to_string(getpid());
  std::string quotedDatabase = "\"";
  for (char c : database) {
    quotedDatabase += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  quotedDatabase += "\"";
  pgtest::admin("create role " + role + " login password " + literal(password));
  pgtest::admin("create database " + quotedDatabase + " owner " + role);

  const auto connectAs = [&](const std::string& name, const std::string& secret) {
    db::TZConnection connection;
    pgtest::useStateProfile(connection, name);
    connection.HostName = "127.0.0.1";
    connection.User = role;
    connection.Password = secret;
    db::TZQuery query(connection);
    return errorOf([&] {
      EXPECT_EQ(count(query, "select 1 where current_database() = " + literal(database) +
                                 " and current_user = " + literal(role)),
                1);
    });
  };
  EXPECT_EQ(connectAs(database, password), "(no error)");
  const std::string refused =
      pgtest::refusedOverTcpTwice("FATAL:  password authentication failed for user \"" + role + "\"");
  for (const char* nearMiss :
       {"old pw 'q\" b", "old pw 'q\" \\\\b", "old pw \\'q\" \\b", "old pw ''q\" \\b"}) {
    SCOPED_TRACE(nearMiss);
    EXPECT_EQ(connectAs(database, nearMiss), refused);
  }
  const std::string withoutBackslash = "pgtest old'\"" + std::to_string(getpid());
  EXPECT_EQ(connectAs(withoutBackslash, password),
            "SQL Error: " + kTcp + "FATAL:  database \"" + withoutBackslash + "\" does not exist");

  pgtest::admin("drop database " + quotedDatabase);
  pgtest::admin("drop role " + role);
}

// An empty value is left out of the connection string, as it would be unset in keyword arrays: an
// empty host is the local socket, port 0 libpq's default port.
TEST_F(PostgreSqlOlderClientTest, EmptyValuesAreLeftToTheLibrarysDefaults) {
  connection_.Port = 0;
  EXPECT_EQ(count(query_, "select 1 where inet_client_addr() is null and current_user = 'kruweb'"), 1);
}

// The transaction model on the way this library takes: each success committed at once, each failure
// rolled back, the rows a statement changed, and lines that end or change transactions themselves.
TEST_F(PostgreSqlOlderClientTest, StatementsCommitAtOnceAndFailuresRollBack) {
  observer_.run("create table " + t_ + " (id integer primary key, q text)");
  observer_.run("create table " + t_ + "_backend (pid integer)");
  const std::string backend = "insert into " + t_ + "_backend values (pg_backend_pid())";
  run(query_, backend);
  EXPECT_EQ(backendIs("idle in transaction", lastAfter(backend)), 1);

  run(query_, insert(1));
  EXPECT_EQ(committed("id = 1"), 1);
  const std::string duplicate = "SQL Error: ERROR:  duplicate key value violates unique constraint \"" +
                                std::string("statementscommitatonceandfailuresrollback_pkey") +
                                "\"\nDETAIL:  Key (id)=(1) already exists.";
  EXPECT_EQ(errorOf([&] { run(query_, insert(1)); }), duplicate);
  EXPECT_EQ(errorOf([&] { run(query_, insert(2) + "; " + insert(1)); }), duplicate);
  EXPECT_EQ(errorOf([&] { run(query_, "update " + t_ + " set q = :p where id = 1 and 1 / 0 = 0"); }),
            "SQL Error: ERROR:  division by zero");
  run(query_, insert(3));
  EXPECT_EQ(committed("id in (1, 3)"), 2);
  EXPECT_EQ(committed("id = 2"), 0);

  EXPECT_EQ(rowsChanged("update " + t_ + " set q = 'x' where id = 0"), 0);
  EXPECT_EQ(rowsChanged("update " + t_ + " set q = 'x' where id = 1"), 1);
  EXPECT_EQ(rowsChanged("update " + t_ + " set q = :p where id in (1, 3)"), 2);
  EXPECT_EQ(committed("q is null"), 2);
  EXPECT_EQ(backendIs("idle in transaction", Client::kLastAfterParameters), 1);

  int id = 10;
  for (const char* line : {"COMMIT", "ROLLBACK", "set transaction isolation level serializable"}) {
    SCOPED_TRACE(line);
    run(query_, line);
    run(query_, insert(++id));
    EXPECT_EQ(committed("id = " + std::to_string(id) + " and q = 'read committed'"), 1);
    EXPECT_EQ(backendIs("idle in transaction", lastAfter(insert(id))), 1);
  }
}

// Without pipeline mode the row and the commit follow the statement as one query of constants.
TEST_F(PostgreSqlOlderClientTest, ACompanionRowIsCommittedExactlyWithItsStatement) {
  pgtest::expectCompanionRowsCommittedExactlyWithTheirStatements(query_, observer_, t_);
}

}  // namespace
