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

// Not sending ahead, a line of one plain statement goes with its commit in one round trip, as one query
// (the line is sent with CR LF after it); one with parameters or a row in one pipeline, the row first.
// The commit is followed by the next transaction's begin.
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
  EXPECT_EQ(lastQueryIs(insert(1) + "\r\n\n;COMMIT;BEGIN ISOLATION LEVEL READ COMMITTED"), 1);
  run(query_, "insert into " + t_ + " (id, q) values (2, :p)");
  EXPECT_EQ(lastQueryIs("BEGIN ISOLATION LEVEL READ COMMITTED"), 1);
  observer_.run("create table " + t_ + "_rows (k varchar(20), n integer)");
  dbtest::runWithRow(query_, insert(3), {t_ + "_rows", {"k", "n"}, {"k_3.sql", "3"}});
  EXPECT_EQ(lastQueryIs("BEGIN ISOLATION LEVEL READ COMMITTED"), 1);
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
// the line's transaction): the rows of the lines after it still go in with them, and no line runs twice
// for it (the sequence each line advances goes forward once per line).
TEST_F(PostgreSqlTransactionTest, LinesAfterDeallocateAllTakeRowsAndRunOnce) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  observer_.run("create sequence " + t_ + "_seq");
  const auto row = [&](const std::string& k) { return db::CompanionRow{t_ + "_rows", {"k"}, {k}}; };
  const std::string withParameter = "insert into " + t_ + " (id, q) values (nextval('" + t_ + "_seq'), ";
  dbtest::runWithRow(query_, withParameter + ":p)", row("k_1"));
  dbtest::runWithRow(query_, "DEALLOCATE ALL", row("k_2"));
  dbtest::runWithRow(query_, withParameter + ":p)", row("k_3"));
  dbtest::runWithRow(query_, "select 1; DEALLOCATE ALL", row("k_4"));
  dbtest::runWithRow(query_, withParameter + "'x')", row("k_5"));
  EXPECT_EQ(errorOf([&] { dbtest::runWithRow(query_, "DISCARD ALL", row("k_6")); }),
            "SQL Error: ERROR:  DISCARD ALL cannot run inside a transaction block");
  dbtest::runWithRow(query_, withParameter + ":p)", row("k_7"));
  EXPECT_EQ(observer_.count("select 1 from " + t_ + " where id in (1, 2, 3, 4)"), 4);
  EXPECT_EQ(committedRows(), 4);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_seq where last_value = 4"), 1);
  EXPECT_EQ(
      observer_.count("select 1 from " + t_ + "_rows where k in ('k_1', 'k_2', 'k_3', 'k_4', 'k_5', 'k_7')"),
      6);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 6);
  expectReadCommittedTransactionOpen(6);
}

// What a line gets with a row is what it gets alone, whatever it leaves open: a quote whose escapes make
// bytes that are no text, under either reading of backslashes.
TEST_F(PostgreSqlTransactionTest, ALineWithARowFailsWithTheTextItGetsAlone) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const db::CompanionRow row{t_ + "_rows", {"k"}, {"k_1.0"}};
  for (const bool standardStrings : {true, false}) {
    run(query_, std::string("set standard_conforming_strings = ") + (standardStrings ? "on" : "off"));
    for (const std::string& line :
         {"insert into " + t_ + " values (1, E'caf\\xe9)", std::string("select '\\xff"),
          std::string("select E'\\xff\\'"), std::string("select 'it''s")}) {
      SCOPED_TRACE(line + (standardStrings ? "" : ", standard_conforming_strings off"));
      const std::string error = errorOf([&] { run(query_, line); });
      EXPECT_NE(error, "(no error)");
      EXPECT_EQ(errorOf([&] { dbtest::runWithRow(query_, line, row); }), error);
    }
  }
  run(query_, "set standard_conforming_strings = on");
  EXPECT_EQ(committedRows(), 0);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 0);
}

// A line may make its transaction read-only, or leave a setting of it behind: the row still goes in
// where the line succeeded, and the next line runs as it would have after a commit of its own.
TEST_F(PostgreSqlTransactionTest, ALinesTransactionSettingsEndWithTheLine) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  run(query_, insert(1));
  int id = 10;
  for (const std::string& line :
       {std::string("START TRANSACTION READ ONLY"), std::string("SET TRANSACTION READ ONLY"),
        std::string("BEGIN ISOLATION LEVEL SERIALIZABLE"),
        std::string("START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"),
        std::string("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), std::string("ROLLBACK"),

        "update " + t_ + " set q = set_config('transaction_read_only', 'on', true) where id = 1",
        std::string("select set_config('transaction_read_only', 'on', true)")}) {
    for (const bool withRow : {false, true}) {
      SCOPED_TRACE(line + (withRow ? ", with a row" : ""));
      ++id;
      const db::CompanionRow row{t_ + "_rows", {"k"}, {"k_" + std::to_string(id)}};
      EXPECT_EQ(errorOf([&] { withRow ? dbtest::runWithRow(query_, line, row) : run(query_, line); }),
                "(no error)");
      EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows where k = 'k_" + std::to_string(id) + "'"),
                withRow ? 1 : 0);
      ++id;
      expectReadCommittedTransactionOpen(id);
    }
  }
}

// A session made read-only by a line: the lines after it fail as they do without a row, and a line that
// succeeds in it (one that makes the session writable again) does so, without its row.
TEST_F(PostgreSqlTransactionTest, ALineInASessionMadeReadOnlyRunsAsWithoutARow) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const auto row = [&](const std::string& k) { return db::CompanionRow{t_ + "_rows", {"k"}, {k}}; };
  for (const bool withRow : {false, true}) {
    SCOPED_TRACE(withRow ? "with rows" : "without rows");
    const auto line = [&](const std::string& sql, const std::string& k) {
      return errorOf([&] { withRow ? dbtest::runWithRow(query_, sql, row(k)) : run(query_, sql); });
    };
    EXPECT_EQ(line("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", withRow ? "k_1" : "n_1"),
              "(no error)");
    EXPECT_EQ(line(insert(withRow ? 2 : 3), withRow ? "k_2" : "n_2"),
              "SQL Error: ERROR:  cannot execute INSERT in a read-only transaction");
    EXPECT_EQ(line("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", withRow ? "k_3" : "n_3"),
              "(no error)");
    EXPECT_EQ(line(insert(withRow ? 4 : 5), withRow ? "k_4" : "n_4"), "(no error)");
  }
  EXPECT_EQ(observer_.count("select 1 from " + t_ + " where id in (4, 5)"), 2);
  EXPECT_EQ(committedRows(), 2);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows where k in ('k_1', 'k_4')"), 2);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 2);
}

// A row whose key is there already: its line is rolled back, or never run, and the driver says so apart
// from any other failure of a row.
TEST_F(PostgreSqlTransactionTest, ARowAlreadyThereLeavesItsLineUndone) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  observer_.run("create sequence " + t_ + "_seq");
  const db::CompanionRow row{t_ + "_rows", {"k"}, {"k_1"}};
  dbtest::runWithRow(query_, insert(1), row);
  for (const std::string& line :
       {"insert into " + t_ + " (id) values (nextval('" + t_ + "_seq') + 1)",
        "insert into " + t_ + " (id) select nextval('" + t_ + "_seq') + 1 where :p is null",
        "select nextval('" + t_ + "_seq'); select 1"}) {
    SCOPED_TRACE(line);
    try {
      dbtest::runWithRow(query_, line, row);
      ADD_FAILURE() << "the row went in twice";
    } catch (const db::CompanionRowPresent& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("SQL Error: ERROR:  duplicate key value")) << e.what();
    }
  }
  EXPECT_EQ(committedRows(), 1);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_seq where is_called"), 0) << "no line ran";
  expectReadCommittedTransactionOpen(2);
}

// Lines sent ahead with their rows, all in flight before the first answer: each line and its row are
// committed together or not at all, each answer is its line's, in line order, and a session made
// read-only runs the lines after it as without a row, recording none until it takes rows again.
TEST_F(PostgreSqlTransactionTest, LinesSentAheadCommitWithTheirRowsOrNotAtAll) {
  observer_.run("create table " + t_ + "_rows (k varchar(20) primary key)");
  const auto row = [&](const std::string& k) { return db::CompanionRow{t_ + "_rows", {"k"}, {k}}; };
  const struct {
    std::string line;
    db::CompanionRow row;
    std::string outcome;
  } lines[] = {
      {insert(1), row("k_1"), "(no error)"},
      {insert(1), row("k_2"), duplicateKey(1)},
      {insert(3), row("k_1"), "row present"},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", row("k_4"), "(no error)"},
      {insert(5), row("k_5"), "SQL Error: ERROR:  cannot execute INSERT in a read-only transaction"},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", row("k_6"), "(no error)"},
      {insert(7), row("k_7"), "(no error)"},
  };
  for (const auto& l : lines) {
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(l.line);
    std::string whyNot;
    ASSERT_TRUE(query_.SendAhead(&l.row, whyNot)) << l.line << ": " << whyNot;
  }
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line + " with " + l.row.values[0]);
    std::string outcome = "(no error)";
    try {
      query_.NextAnswer();
    } catch (const db::CompanionRowPresent&) {
      outcome = "row present";
    } catch (const db::DbError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, l.outcome);
  }
  EXPECT_EQ(observer_.count("select 1 from " + t_ + " where id in (1, 7)"), 2);
  EXPECT_EQ(committedRows(), 2);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows where k in ('k_1', 'k_4', 'k_7')"), 3);
  EXPECT_EQ(observer_.count("select 1 from " + t_ + "_rows"), 3);
  expectReadCommittedTransactionOpen(8);
}

}  // namespace
