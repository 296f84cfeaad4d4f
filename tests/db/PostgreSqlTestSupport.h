#pragma once

// What the PostgreSQL tests share: the state-level profile on pop11, a schema of the test process for
// its tables, and a second connection that sees only what is committed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/CompanionRow.h"
#include "db/DbError.h"
#include "db/Session.h"
#include "db/TZConnection.h"
#include "db/TZQuery.h"
#include "tests/db/ComponentTestSupport.h"
#include "tests/db/DbErrorText.h"
#include "tests/support/TestPasswords.h"

extern char** environ;

namespace pgtest {

// libpq reads PG* variables for every setting left empty; none of the caller's may reach the tests.
inline void clearLibPqEnvironment() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (variable.rfind("PG", 0) == 0) {
      names.push_back(variable.substr(0, variable.find('=')));
    }
  }
  for (const std::string& name : names) {
    ::unsetenv(name.c_str());
  }
}

// A password refused over TCP as libpq's default sslmode prefer reports it to a server that speaks SSL:
// refused over SSL, it tries again without, and is refused again. `reason` is one attempt's text after
// "failed: ".
inline std::string refusedOverTcpTwice(const std::string& reason) {
  const std::string attempt = "connection to server at \"127.0.0.1\", port 5432 failed: " + reason;
  return "SQL Error: " + attempt + "\n" + attempt;
}

inline db::ConnectionSettings stateSettings(const std::string& database = "pop11") {
  db::ConnectionSettings settings;
  settings.Protocol = "postgresql-8";
  settings.Database = database;
  settings.Port = 5432;
  settings.User = "kruweb";
  settings.Password = testsupport::statePassword();
  settings.TransactIsolationLevel = db::tiReadCommitted;
  return settings;
}

inline void useStateProfile(db::TZConnection& connection, const std::string& database = "pop11") {
  const db::ConnectionSettings settings = stateSettings(database);
  connection.Protocol = settings.Protocol;
  connection.Database = settings.Database;
  connection.Port = settings.Port;
  connection.User = settings.User;
  connection.Password = settings.Password;
  connection.TransactIsolationLevel = settings.TransactIsolationLevel;
}

// A text as an SQL string literal (standard_conforming_strings is on).
inline std::string literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? "''" : std::string(1, c);
  }
  return quoted + "'";
}

// Runs SQL as the server's administrator; the SQL goes on standard input, off the command line.
inline void admin(const std::string& sql) {
  FILE* psql = popen("runuser -u postgres -- psql -X -q -v ON_ERROR_STOP=1 >/dev/null", "w");
  ASSERT_NE(psql, nullptr);
  std::fputs((sql + ";\n").c_str(), psql);
  ASSERT_EQ(pclose(psql), 0) << sql;
}

// A connection of the test's own beside the one under test. Its reads skip the parameter check, so
// they may quote any text, and they see only what other connections committed.
class Observer {
 public:
  Observer() : session_(db::connectPostgreSql(stateSettings())) {}

  int count(const std::string& sql) { return session_->open({sql, 0})->recordCount(); }
  void run(const std::string& sql) {
    db::StatementText statement{sql, 0};
    session_->execute(statement, db::RowCount::NotWanted);
  }

 private:
  std::unique_ptr<db::Session> session_;
};

// A schema of this test process in pop11, dropped with its tables when the suite is done.
class ScratchSchema : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearLibPqEnvironment();
    Observer().run("create schema " + name());
  }
  static void TearDownTestSuite() { Observer().run("drop schema " + name() + " cascade"); }
  void SetUp() override { clearLibPqEnvironment(); }

  // Always of the same length, so that error texts quoting it keep their column numbers.
  static std::string name() {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07d", static_cast<int>(getpid()));
    return std::string("pgtest_") + digits;
  }
  // A table of one test: schema-qualified, named after the test.
  static std::string table() {
    return name() + "." + testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

// A statement with a row that goes in its own transaction, each way the driver may send them (a plain
// line, one with a parameter, one of two statements): both committed together, neither when the
// statement or the row fails, and the connection goes on after each. `t` names the test's tables.
inline void expectCompanionRowsCommittedExactlyWithTheirStatements(db::TZQuery& query, Observer& observer,
                                                                   const std::string& t) {
  const std::string lines = t + "_lines";
  const std::string rows = t + "_rows";
  observer.run("create table " + lines + " (id integer primary key)");
  observer.run("create table " + rows + " (k integer primary key, v varchar(20))");
  const auto execute = [&](const std::string& line, int k, const std::string& v) -> std::string {
    query.Close();
    query.ClearSQL();
    query.SetSQL(line);
    try {
      query.ExecSQLWithRow({rows, {"k", "v"}, {std::to_string(k), v}});
      return "ok";
    } catch (const db::CompanionRowFailed&) {
      return "row failed";
    } catch (const db::DbError&) {
      return "line failed";
    }
  };
  const std::string insert = "insert into " + lines + " (id) ";
  const struct {
    std::string line;
    int k;
    std::string v;
    std::string outcome;
  } cases[] = {
      {insert + "values (1)", 1, "a'b\\c", "ok"},
      {insert + "select 2 where cast(:p as text) is null", 2, "with NULL", "ok"},
      {insert + "values (3); " + insert + "values (4)", 3, "two", "ok"},
      {insert + "values (1)", 5, "line failed", "line failed"},
      {insert + "values (6)", 1, "row failed", "row failed"},
      {insert + "values (7); " + insert + "values (8)", 2, "row failed", "row failed"},
      {insert + "values (9)", 9, "after", "ok"},
      // Values of only letters, digits, '_' and '.' ride in the line's own simple query.
      {insert + "values (10) -- a note", 10, "plain_1.0", "ok"},
      {insert + "values (1)", 11, "plain", "line failed"},
      {insert + "values (12)", 1, "plain", "row failed"},
      {"select 'a quote left open", 13, "plain", "line failed"},
      {"/* a /* nested */ comment */ ; -- only", 14, "plain", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(execute(c.line, c.k, c.v), c.outcome) << c.line;
  }
  EXPECT_EQ(observer.count("select 1 from " + lines), 6);
  EXPECT_EQ(observer.count("select 1 from " + lines + " where id in (1, 2, 3, 4, 9, 10)"), 6);
  EXPECT_EQ(observer.count("select 1 from " + rows), 6);
  EXPECT_EQ(observer.count("select 1 from " + rows + " where k = 1 and v = " + literal("a'b\\c")), 1);
  EXPECT_EQ(observer.count("select 1 from " + rows + " where k in (2, 3, 9, 10, 14)"), 5);
  EXPECT_EQ(observer.count("select 1 from " + rows + " where k = 10 and v = 'plain_1.0'"), 1);
}

}  // namespace pgtest
