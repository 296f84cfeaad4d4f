// What the PostgreSQL connection commits, as a second connection sees it: each success at once, no
// failure ever, and always a read-committed transaction open between statements, whatever the lines
// themselves do with transactions.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::count;
using dbtest::errorOf;
using dbtest::run;

class PostgreSqlTransactionTest : public pgtest::ScratchSchema {
 protected:
  void SetUp() override {
    ScratchSchema::SetUp();
    observer_.run("create table " + t_ + " (id integer primary key, q text)");
    observer_.run("create table " + t_ + "_backend (pid integer)");
    pgtest::useStateProfile(connection_);
    run(query_, "insert into " + t_ + "_backend values (pg_backend_pid())");
  }

  std::string insert(int id) const {
    return "insert into " + t_ + " (id) values (" + std::to_string(id) + ")";
  }
  int committed(int id) {
    return observer_.count("select 1 from " + t_ + " where id = " + std::to_string(id));
  }
  int committedRows() { return observer_.count("select 1 from " + t_); }
  std::string duplicateKey(int id) const {
    return "SQL Error: ERROR:  duplicate key value violates unique constraint \"" + lowerCase(testName()) +
           "_pkey\"\nDETAIL:  Key (id)=(" + std::to_string(id) + ") already exists.";
  }
  static std::string testName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
  // Names without quotes reach the server's messages in lower case.
  static std::string lowerCase(const std::string& name) { return ::platform::asciiLowerCase(name); }

  // The connection under test is between statements in an open transaction (its backend is idle in
  // one), and the next statement runs at read committed and is committed at once.
  void expectReadCommittedTransactionOpen(int id) {
    // Activity figures are kept for the reading transaction, and the observer's stays open.
    observer_.count("select pg_stat_clear_snapshot()");
    EXPECT_EQ(observer_.count("select 1 from " + t_ + "_backend b join pg_stat_activity a on a.pid = b.pid" +
                              " where a.state = 'idle in transaction'"),
              1);
    run(query_, "insert into " + t_ + " (id, q) values (" + std::to_string(id) +
                    ", current_setting('transaction_isolation'))");
    EXPECT_EQ(observer_.count("select 1 from " + t_ + " where id = " + std::to_string(id) +
                              " and q = 'read committed'"),
              1);
  }

  const std::string t_ = table();
  pgtest::Observer observer_;
  db::TZConnection connection_;
  db::TZQuery query_{connection_};
};

TEST_F(PostgreSqlTransactionTest, EachSuccessIsCommittedAtOnceAndEachFailureRolledBack) {
  run(query_, insert(1));
  EXPECT_EQ(committed(1), 1);
  expectReadCommittedTransactionOpen(2);

  EXPECT_EQ(errorOf([&] { run(query_, insert(1)); }), duplicateKey(1));
  // A line of two statements whose second fails: the first is rolled back with it.
  EXPECT_EQ(errorOf([&] { run(query_, insert(3) + "; " + insert(1)); }), duplicateKey(1));
  EXPECT_EQ(committed(3), 0);

  // The next statement works, and what failed is not committed with it.
  run(query_, insert(4));
  EXPECT_EQ(committed(4), 1);
  EXPECT_EQ(committed(3), 0);
  EXPECT_EQ(committedRows(), 3);
  expectReadCommittedTransactionOpen(5);
}

// A constraint checked at COMMIT fails there: the statement is reported, not committed, and the
// connection goes on.
TEST_F(PostgreSqlTransactionTest, FailingCommitIsReportedAsTheStatementsError) {
  const std::string d = t_ + "_deferred";
  observer_.run("create table " + d + " (id integer unique deferrable initially deferred)");
  run(query_, "insert into " + d + " values (1)");
  EXPECT_EQ(errorOf([&] { run(query_, "insert into " + d + " values (1)"); }),
            "SQL Error: ERROR:  duplicate key value violates unique constraint \"" + lowerCase(testName()) +
                "_deferred_id_key\"\nDETAIL:  Key (id)=(1) already exists.");
  EXPECT_EQ(observer_.count("select 1 from " + d), 1);
  run(query_, insert(1));
  EXPECT_EQ(committed(1), 1);
  expectReadCommittedTransactionOpen(2);
}

// Lines that begin, commit or roll back transactions themselves, alone or beside a statement, and one
// that asks for another isolation level: every later statement is still committed at once, inside a
// read-committed transaction, and a later failure is still rolled back.
TEST_F(PostgreSqlTransactionTest, TransactionControlInTheLinesLeavesTheModelIntact) {
  const std::vector<std::string> lines = {
      "BEGIN",
      "COMMIT",
      "ROLLBACK",
      "END",
      "ABORT",
      "commit and chain",
      "savepoint s",
      "set transaction isolation level serializable",
      "set transaction read only",
      "set transaction_isolation = 'serializable'",
      "set session characteristics as transaction isolation level serializable",
      "begin isolation level serializable",
      "start transaction isolation level repeatable read, read only",
      // Functions that make the transaction read-only, which a chained commit would carry over.
      "select set_config('transaction_read_only', 'on', false)",
      "do $$ begin set transaction read only; end $$",
      "commit; " + insert(100),
      insert(101) + "; commit",
      "rollback; " + insert(102),
      "begin; " + insert(103),
      insert(104) + "; begin",
  };
  int id = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    run(query_, line);
    expectReadCommittedTransactionOpen(++id);
    EXPECT_EQ(errorOf([&] { run(query_, insert(id + 1) + "; " + insert(id)); }), duplicateKey(id));
    EXPECT_EQ(committed(id + 1), 0);
  }
  for (int lineId = 100; lineId <= 104; ++lineId) {
    EXPECT_EQ(committed(lineId), 1) << lineId;
  }
}

// Opening a select commits nothing, and closing the connection commits nothing either: a row inserted
// through an open never reaches another connection.
TEST_F(PostgreSqlTransactionTest, ReadsAndClosingCommitNothing) {
  run(query_, insert(1));
  EXPECT_EQ(count(query_, "insert into " + t_ + " (id) values (2) returning id"), 1);
  EXPECT_EQ(committed(2), 0);
  EXPECT_EQ(count(query_, "select id from " + t_), 2);
  query_.Close();
  {
    db::TZConnection other;
    pgtest::useStateProfile(other);
    db::TZQuery otherQuery(other);
    EXPECT_EQ(count(otherQuery, "insert into " + t_ + " (id) values (3) returning id"), 1);
  }
  EXPECT_EQ(committedRows(), 1);
}

TEST_F(PostgreSqlTransactionTest, RecordCountOfNoneOneAndSeveralRows) {
  run(query_, "insert into " + t_ + " (id) select generate_series(1, 3)");
  EXPECT_EQ(count(query_, "select id from " + t_ + " where id > 3"), 0);
  EXPECT_EQ(count(query_, "select id from " + t_ + " where id = 2"), 1);
  EXPECT_EQ(count(query_, "select id from " + t_), 3);

  EXPECT_EQ(errorOf([&] { count(query_, "select id from pgtest_missing"); }),
            "SQL Error: ERROR:  relation \"pgtest_missing\" does not exist\nLINE 1: select id from "
            "pgtest_missing\n                       ^");
  EXPECT_EQ(count(query_, "select id from " + t_), 3);
}

// A script line carries no COPY data: a COPY from the client fails with the server's error and the
// connection goes on; what a COPY to the client sends is dropped.
TEST_F(PostgreSqlTransactionTest, CopyLinesNeitherHangNorBreakTheConnection) {
  EXPECT_EQ(
      errorOf([&] { run(query_, "copy " + t_ + " from stdin"); }),
      "SQL Error: ERROR:  COPY from stdin failed: a statement line carries no COPY data\nCONTEXT:  COPY " +
          lowerCase(testName()) + ", line 1");
  run(query_, insert(1));
  run(query_, "copy (select 1 from generate_series(1, 3)) to stdout");
  run(query_, insert(2));
  EXPECT_EQ(committedRows(), 2);
  expectReadCommittedTransactionOpen(3);
}

// libpq sends C strings: a NUL byte would cut the statement short, and the part before it may be a
// valid statement of its own.
TEST_F(PostgreSqlTransactionTest, StatementWithANulByteIsRefusedUnsent) {
  const std::string line = "delete from " + t_ + std::string(1, '\0') + " where id = 1";
  run(query_, insert(1));
  run(query_, insert(2));
  EXPECT_EQ(errorOf([&] { run(query_, line); }),
            "SQL Error: the statement holds a NUL byte, which PostgreSQL cannot receive");
  EXPECT_EQ(committedRows(), 2);
  run(query_, insert(3));
  EXPECT_EQ(committedRows(), 3);
}

// Not sending ahead, a line of one plain statement goes with its commit in one round trip, as one query (the
// line is sent with CR LF after it), with its row between them when it has one; one with parameters in one
// pipeline. The commit that ends the transaction begins the next one too.
TEST_F(PostgreSqlTransactionTest, ASuccessAndItsCommitGoInOneRoundTrip) {
  // The ways of the lines that are not sent ahead, on a connection of its own.
  connection_.Pipeline = false;
  connection_.Disconnect();
  run(query_, "delete from " + t_ + "_backend");
  run(query_, "insert into " + t_ + "_backend values (pg_backend_pid())");
  const auto lastQueryIs = [&](const std::string& query) {
    observer_.count("select pg_stat_clear_snapshot()");
    return observer_.count("select 1 from " + t_ + "_backend b join pg_stat_activity a on a.pid = b.pid" +
                           " where a.query = " + pgtest::literal(query) +
                           " and a.state = 'idle in transaction'");
  };
  run(query_, insert(1));
  EXPECT_EQ(lastQueryIs(insert(1) + "\r\n\n;COMMIT AND CHAIN"), 1);
  run(query_, "insert into " + t_ + " (id, q) values (2, :p)");
  EXPECT_EQ(lastQueryIs("COMMIT AND CHAIN"), 1);
  // A row of plain values goes between the line and its commit, in the same query.
  observer_.run("create table " + t_ + "_rows (k varchar(20), n integer)");
  dbtest::runWithRow(query_, insert(3), {t_ + "_rows", {"k", "n"}, {"k_3.sql", "3"}});
  EXPECT_EQ(lastQueryIs(insert(3) + "\r\n\n;insert into " + t_ +
                        "_rows (k, n) values ('k_3.sql', '3');COMMIT AND CHAIN"),
            1);
  EXPECT_EQ(committedRows(), 3);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows where k = 'k_3.sql' and n = 3"), 1);
}

// Lines the server cannot parse as they stand, unfinished or ending inside a quote or a comment: each
// fails with the message the line alone gets (as a select opened by itself gets it), also when a row
// rides after it, nothing is committed, and the connection goes on.
TEST_F(PostgreSqlTransactionTest, LinesTheServerCannotParseFailWithTheirOwnMessage) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const db::CompanionRow row{t_ + "_rows", {"k"}, {"k_1.0"}};
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"select 1 +", "SQL Error: ERROR:  syntax error at end of input\nLINE 2: \n        ^"},
      {"select 'open",
       "SQL Error: ERROR:  unterminated quoted string at or near \"'open\r\n\"\nLINE 1: "
       "select 'open\n               ^"},
      {"select \"open",
       "SQL Error: ERROR:  unterminated quoted identifier at or near \"\"open\r\n\"\n"
       "LINE 1: select \"open\n               ^"},
      {"select E'open\\'",
       "SQL Error: ERROR:  unterminated quoted string at or near \"E'open\\'\r\n\"\n"
       "LINE 1: select E'open\\'\n               ^"},
      {"select $q$ open",
       "SQL Error: ERROR:  unterminated dollar-quoted string at or near \"$q$ open\r\n\"\n"
       "LINE 1: select $q$ open\n               ^"},
      {"select 1 /* open",
       "SQL Error: ERROR:  unterminated /* comment at or near \"/* open\r\n\"\n"
       "LINE 1: select 1 /* open\n                 ^"},
      {"selec 1", "SQL Error: ERROR:  syntax error at or near \"selec\"\nLINE 1: selec 1\n        ^"},
      {"insert into " + t_ + " (id) values (1",
       "SQL Error: ERROR:  syntax error at end of input\nLINE 2: \n"
       "        ^"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(errorOf([&] { run(query_, c.line); }), c.error);
    EXPECT_EQ(errorOf([&] { count(query_, c.line); }), c.error);
    EXPECT_EQ(errorOf([&] { dbtest::runWithRow(query_, c.line, row); }), c.error);
  }
  EXPECT_EQ(committedRows(), 0);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 0);
  run(query_, insert(1));
  EXPECT_EQ(committed(1), 1);
  expectReadCommittedTransactionOpen(2);
}

// A message that points into a line reads as the line alone gets it, whatever goes to the server after
// the line: a short line shown whole, a long one cut to the same width around the same place, tabs and
// characters beyond ASCII before the place included.
TEST_F(PostgreSqlTransactionTest, MessagesThatPointIntoALineReadAsForTheLineAlone) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const db::CompanionRow row{t_ + "_rows", {"k"}, {"k"}};
  const std::string longInsert =
      "insert into " + t_ + " (id, q) values (1, 'a long text that fills the line')";
  for (const std::string& line : std::vector<std::string>{
           "insert into " + t_ + " (id, nocolumn) values (1, 'a long text that fills the line past sixty')",
           longInsert + " returning nocolumn, id, q, 'and more text after the place it points at'",
           "select\t1,\tnocolumn",
           "select 'ação', 'Ünïcödé', nocolumn from " + t_,
           // A colon in a quoted text: the line is sent rebuilt, without CR LF after it.
           "select 'at 12:30', nocolumn",
       }) {
    SCOPED_TRACE(line);
    const std::string error = errorOf([&] { run(query_, line); });
    EXPECT_NE(error.find("\nLINE 1: "), std::string::npos) << error;
    EXPECT_EQ(error, errorOf([&] { count(query_, line); }));
    EXPECT_EQ(error, errorOf([&] { dbtest::runWithRow(query_, line, row); }));
  }
  EXPECT_EQ(committedRows(), 0);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 0);
}

// A syntax error raised while a function runs a text of its own comes after the line did something;
// the line is not sent again for it: the sequence the line advanced went forward once.
TEST_F(PostgreSqlTransactionTest, AFunctionsOwnSyntaxErrorRunsTheLineOnce) {
  observer_.run("create sequence " + t_ + "_seq");
  observer_.run("create function " + t_ +
                "_bad() returns int language plpgsql as $$ begin execute 'selec'; "
                "return 1; end $$");
  const std::string error =
      errorOf([&] { run(query_, "select nextval('" + t_ + "_seq'), " + t_ + "_bad()"); });
  EXPECT_EQ(error.rfind("SQL Error: ERROR:  syntax error at or near \"selec\"", 0), 0u) << error;
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_seq where last_value = 1 and is_called"), 1);
}

// Lines that may not run inside a transaction block fail as such, whichever way they are sent, and
// the connection goes on.
TEST_F(PostgreSqlTransactionTest, LinesThatCannotRunInATransactionBlockFail) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"vacuum " + t_, "SQL Error: ERROR:  VACUUM cannot run inside a transaction block"},
      {"create database pgtest_never",
       "SQL Error: ERROR:  CREATE DATABASE cannot run inside a transaction block"},
      {insert(1) + "; vacuum " + t_, "SQL Error: ERROR:  VACUUM cannot run inside a transaction block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(errorOf([&] { run(query_, c.line); }), c.error);
    EXPECT_EQ(committedRows(), 0);
  }
  expectReadCommittedTransactionOpen(2);
}

// The rows a statement inserted, updated or deleted, whichever way it was sent: alone or with its
// commit, with or without parameters. Reads and other statements change none.
TEST_F(PostgreSqlTransactionTest, RowsChangedByEachStatement) {
  run(query_, "insert into " + t_ + " (id) select generate_series(1, 3)");
  const struct {
    std::string line;
    std::int64_t rows;
  } cases[] = {
      {"update " + t_ + " set q = 'x' where id = 0", 0},
      {"update " + t_ + " set q = 'x' where id = 1", 1},
      {"update " + t_ + " set q = 'x' where id in (2, 3)", 2},
      {"update " + t_ + " set q = :p where id in (2, 3)", 2},
      {"update " + t_ + " set q = 'y' where id = 1; update " + t_ + " set q = 'y' where id in (2, 3)", 2},
      {"update " + t_ + " set q = 'z' where id = 1 returning id", 1},
      {insert(4), 1},
      {"delete from " + t_ + " where id > 2", 2},
      {"select id from " + t_, 0},
      {"create index on " + t_ + " (q)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(c.line);
    EXPECT_EQ(query_.ExecSQLCountingRows(), c.rows);
  }
  EXPECT_EQ(committedRows(), 2);
}

// The text and kind of the error a statement throws: "lost" for ConnectionLost.
template <class Action>
std::pair<std::string, std::string> failureOf(Action&& action) {
  try {
    action();
  } catch (const db::ConnectionLost& error) {
    return {"lost", error.what()};
  } catch (const db::DbError& error) {
    return {"failed", error.what()};
  }
  return {"ran", ""};
}

const std::string kTerminated = "SQL Error: FATAL:  terminating connection due to administrator command";

// A line that ends its own backend, in each way a line is sent: the connection is lost once, with the
// client's reason, the component drops it, and the next statement connects afresh.
TEST_F(PostgreSqlTransactionTest, ALineThatEndsItsBackendLosesTheConnectionOnce) {
  const std::string terminate = "select pg_terminate_backend(pg_backend_pid())";
  const struct {
    std::string way;
    std::function<void()> send;
  } ways[] = {
      {"with its commit", [&] { run(query_, terminate); }},
      {"with a parameter", [&] { run(query_, terminate + " where coalesce(:p, 0) = 0"); }},
      {"alone", [&] { run(query_, "select 1; " + terminate); }},
      {"as a COPY", [&] { run(query_, "copy (" + terminate + ") to stdout"); }},
      {"opened", [&] { count(query_, terminate); }},
  };
  int id = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    const auto [kind, text] = failureOf(way.send);
    EXPECT_EQ(kind, "lost");
    EXPECT_EQ(text.rfind(kTerminated, 0), 0u) << text;
    EXPECT_FALSE(connection_.Connected());
    run(query_, insert(++id));
    EXPECT_EQ(committed(id), 1);
  }
  observer_.run("truncate " + t_ + "_backend");
  run(query_, "insert into " + t_ + "_backend values (pg_backend_pid())");
  expectReadCommittedTransactionOpen(++id);
}

// A backend ended from another session while its connection waits: the next statement finds the
// connection lost, and after it the component connects afresh.
TEST_F(PostgreSqlTransactionTest, ABackendEndedWhileIdleLosesTheConnectionAtTheNextStatement) {
  for (const std::string& line : {insert(1), insert(2) + "; " + insert(3)}) {
    SCOPED_TRACE(line);
    observer_.run("truncate " + t_ + "_backend");
    run(query_, "insert into " + t_ + "_backend values (pg_backend_pid())");
    EXPECT_EQ(observer_.count("select pg_terminate_backend(pid, 5000) from " + t_ + "_backend"), 1);
    const auto [kind, text] = failureOf([&] { run(query_, line); });
    EXPECT_EQ(kind, "lost");
    EXPECT_EQ(text.rfind(kTerminated, 0), 0u) << text;
    EXPECT_FALSE(connection_.Connected());
  }
  EXPECT_EQ(committedRows(), 0);
  run(query_, insert(4));
  EXPECT_EQ(committedRows(), 1);
}

// alive() answers without touching the open transaction; once the server has ended the backend it
// is false, and Connect() replaces the connection.
TEST_F(PostgreSqlTransactionTest, AliveUntilTheServerEndsTheBackendThenConnectReplacesIt) {
  EXPECT_EQ(count(query_, "insert into " + t_ + " (id) values (1) returning id"), 1);
  EXPECT_TRUE(connection_.session().alive());
  EXPECT_EQ(count(query_, "select 1 from " + t_), 1);  // still the same transaction, not committed
  EXPECT_EQ(committedRows(), 0);

  EXPECT_EQ(observer_.count("select pg_terminate_backend(pid, 5000) from " + t_ + "_backend"), 1);
  EXPECT_FALSE(connection_.session().alive());
  connection_.Connect();
  EXPECT_TRUE(connection_.session().alive());
  run(query_, insert(2));
  EXPECT_EQ(committed(2), 1);
  EXPECT_EQ(committed(1), 0);
}

// With pipeline mode: a plain line and one with a parameter take their row and commit in one pipeline,
// a line of two statements has them after it.
TEST_F(PostgreSqlTransactionTest, ACompanionRowIsCommittedExactlyWithItsStatement) {
  pgtest::expectCompanionRowsCommittedExactlyWithTheirStatements(query_, observer_, t_);
}

// A line may take away the statements the connection prepared (DEALLOCATE ALL; DISCARD ALL cannot run in
// the line's transaction): the rows of the lines after it still go in with them.
TEST_F(PostgreSqlTransactionTest, RowsStillGoInAfterALineTookThePreparedStatementsAway) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const auto row = [&](const std::string& k) { return db::CompanionRow{t_ + "_rows", {"k"}, {k}}; };
  const std::string withParameter = "insert into " + t_ + " (id, q) values (";
  dbtest::runWithRow(query_, withParameter + "1, :p)", row("k_1"));
  dbtest::runWithRow(query_, "DEALLOCATE ALL", row("k_2"));
  dbtest::runWithRow(query_, withParameter + "3, :p)", row("k_3"));
  EXPECT_EQ(errorOf([&] { dbtest::runWithRow(query_, "DISCARD ALL", row("k_4")); }),
            "SQL Error: ERROR:  DISCARD ALL cannot run inside a transaction block");
  dbtest::runWithRow(query_, withParameter + "5, :p)", row("k_5"));
  EXPECT_EQ(observer_.count("select 1 from " + t_ + " where id in (1, 3, 5)"), 3);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows where k in ('k_1', 'k_2', 'k_3', 'k_5')"), 4);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 4);
  expectReadCommittedTransactionOpen(6);
}

}  // namespace
