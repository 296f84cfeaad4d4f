// Statements through TZQuery on a real Firebird server: the text the server receives (read back from a
// trace session), the error texts, what is committed when, and the record count of an opened select.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/CompanionRow.h"
#include "tests/db/FirebirdTestSupport.h"
#include "tests/db/FirebirdTrace.h"

namespace {

using dbtest::errorOf;
using fbtest::count;
using fbtest::countCommitted;
using fbtest::run;
using fbtest::ScratchTable;
using fbtest::useLocalProfile;

// Every "$T" of a text replaced by the table name.
std::string withTable(std::string text, const std::string& table) {
  for (auto at = text.find("$T"); at != std::string::npos; at = text.find("$T", at)) {
    text.replace(at, 2, table);
    at += table.size();
  }
  return text;
}

struct StatementCase {
  std::string text;                 // set as the query's whole text
  std::optional<std::string> sent;  // what the server prepares; none when nothing reaches it
  std::string error;                // the message of the error, empty when the statement succeeds
};

const std::string kIncorrectToken = "Incorrect token followed by \":\"";
const std::string kParameterCount = "Input parameter count is less then expected";

const std::vector<StatementCase> kStatementCases = {
    // No colon: sent exactly as set, with CR LF after it.
    {"insert into $T (id, s) values (1, 'a')", "insert into $T (id, s) values (1, 'a')\r\n", ""},
    // A colon and a name: a positional marker, bound as NULL; the text is rebuilt without CR LF.
    {"insert into $T (id, s) values (2, :name)", "insert into $T (id, s) values (2, ?)", ""},
    {"insert into $T (id, s) values (3, :\"Some Name\")", "insert into $T (id, s) values (3, ?)", ""},
    // Two colons stand for one; inside quotes nothing changes.
    {"select 1::2 from $T", "select 1:2 from $T",
     "SQL Error:  Dynamic SQL Error SQL error code = -104 Token unknown - line 1, column 9 :. Error Code: "
     "-104. "
     "Invalid token The SQL: select 1:2 from $T; "},
    {"insert into $T (id, s) values (4, 'a::b')", "insert into $T (id, s) values (4, 'a::b')", ""},
    // A colon at the very end is dropped.
    {"insert into $T (id, s) values (5, 'e'):", "insert into $T (id, s) values (5, 'e')", ""},
    // A colon before a digit or a keyword is refused when the text is set.
    {"insert into $T (id, s) values (6, 12:30)", std::nullopt, kIncorrectToken},
    {"select id from $T where s = :AND", std::nullopt, kIncorrectToken},
    // Blanks outside quotes shrink to one; those inside stay.
    {"insert  into $T\t(id, s)   values (8, 'a: b  c')", "insert into $T (id, s) values (8, 'a: b  c')", ""},
    // Block comments: kept without a colon, removed with one.
    {"insert into $T (id, s) values (9, 'f') /* note */",
     "insert into $T (id, s) values (9, 'f') /* note */\r\n", ""},
    {"insert into $T (id, s) values (10, 'g') /* at 12:30 */", "insert into $T (id, s) values (10, 'g')", ""},
    // Two hyphens are ordinary text to the check, a comment to the server.
    {"insert into $T (id, s) values (11, 'h') -- note", "insert into $T (id, s) values (11, 'h') -- note\r\n",
     ""},
    {"insert into $T (id, s) values (12, 'i') -- see :x", "insert into $T (id, s) values (12, 'i') -- see ?",
     kParameterCount},
    // A question mark is a parameter to the server only.
    {"insert into $T (id, s) values (13, ?)", "insert into $T (id, s) values (13, ?)\r\n", kParameterCount},
    {"insert into $T (id, s) values (14, '?')", "insert into $T (id, s) values (14, '?')\r\n", ""},
    // Nothing to send.
    {"", std::nullopt, "SQL Query is empty"},
    {" \t ", std::nullopt, "SQL Query is empty"},
    // A trailing semicolon is the server's business; two statements on a line are one text.
    {"insert into $T (id, s) values (16, 'j');", "insert into $T (id, s) values (16, 'j');\r\n", ""},
    {"insert into $T (id, s) values (17, 'k'); insert into $T (id, s) values (18, 'l')",
     "insert into $T (id, s) values (17, 'k'); insert into $T (id, s) values (18, 'l')\r\n",
     "SQL Error:  Dynamic SQL Error SQL error code = -104 Token unknown - line 1, column 52 insert. Error "
     "Code: "
     "-104. Invalid token The SQL: insert into $T (id, s) values (17, 'k'); insert into $T (id, s) values "
     "(18, "
     "'l')\r\n; "},
    {"insert into nosuch values (1) /* $T */", "insert into nosuch values (1) /* $T */\r\n",
     "SQL Error:  Dynamic SQL Error SQL error code = -204 Table unknown NOSUCH At line 1, column 13. Error "
     "Code: "
     "-204. Undefined name The SQL: insert into nosuch values (1) /* $T */\r\n; "},
    // A text of several lines is sent with CR LF after each.
    {"insert into $T (id, s)\nvalues (19, 'm')", "insert into $T (id, s)\r\nvalues (19, 'm')\r\n", ""},
};

TEST(FirebirdStatementTest, TextSentAndErrorReturnedForEachKindOfLine) {
  ScratchTable table("FBT_S", "id integer, s varchar(40)");
  const std::string& name = table.name();
  std::vector<std::string> expectedSent;
  {
    fbtest::FirebirdTrace trace(name);
    db::TZConnection connection;
    useLocalProfile(connection);
    db::TZQuery query(connection);
    for (const StatementCase& c : kStatementCases) {
      const std::string text = withTable(c.text, name);
      SCOPED_TRACE(text);
      EXPECT_EQ(errorOf([&] { run(query, text); }),
                c.error.empty() ? "(no error)" : withTable(c.error, name));
      if (c.sent) {
        expectedSent.push_back(withTable(*c.sent, name));
      }
    }
    const std::string last = "select 1 from rdb$database /* " + name + " the end */";
    run(query, last);
    expectedSent.push_back(last + "\r\n");
    EXPECT_EQ(trace.preparedUntil(name + " the end"), expectedSent);
  }

  EXPECT_EQ(countCommitted(withTable("select id from $T", name)), 12);
  EXPECT_EQ(countCommitted(withTable("select id from $T where id in (2, 3) and s is null", name)), 2);
  EXPECT_EQ(countCommitted(withTable("select id from $T where id = 4 and s = 'a::b'", name)), 1);
  EXPECT_EQ(countCommitted(withTable("select id from $T where id = 8 and s = 'a: b  c'", name)), 1);
  EXPECT_EQ(countCommitted(withTable("select id from $T where id = 14 and s = '?'", name)), 1);
}

// A text refused when it is set leaves the query's text as it was.
TEST(FirebirdStatementTest, RefusedLineLeavesTheTextAsItWas) {
  ScratchTable table("FBT_R", "id integer");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  query.SetSQL("insert into " + table.name() + " (id) values (1)");
  EXPECT_EQ(errorOf([&] { query.AddSQL("where x = 12:30"); }), kIncorrectToken);
  query.ExecSQL();
  EXPECT_EQ(countCommitted("select id from " + table.name() + " where id = 1"), 1);
}

// The length parameter of prepare holds 16 bits; a longer statement must still arrive whole.
TEST(FirebirdStatementTest, StatementLongerThan64KiBArrivesWhole) {
  ScratchTable table("FBT_L", "id integer");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  run(query, "insert into " + table.name() + " (id) values (1) /* " + std::string(70000, 'x') + " */");
  EXPECT_EQ(countCommitted("select id from " + table.name()), 1);
  // Its error quotes it whole, as a short one's quotes that one.
  const std::string failing = "select nosuch_column from rdb$database /* ";
  const std::string shortLine = failing + "x */";
  const std::string longLine = failing + std::string(1 << 20, 'x') + " */";
  const std::string shortError = errorOf([&] { run(query, shortLine); });
  const std::string::size_type quoted = shortError.find("The SQL: " + shortLine + "\r\n; ");
  ASSERT_NE(quoted, std::string::npos) << shortError;
  EXPECT_EQ(errorOf([&] { run(query, longLine); }),
            shortError.substr(0, quoted) + "The SQL: " + longLine + "\r\n; ");
}

class FirebirdCommitTest : public testing::TestWithParam<db::TZTransactIsolationLevel> {};

// Each success is committed at once; a failing statement leaves none of its rows and takes none of the
// earlier successes with it.
TEST_P(FirebirdCommitTest, EachSuccessIsVisibleAtOnceAndSurvivesLaterFailures) {
  ScratchTable table("FBT_C", "id integer primary key");
  const std::string select = "select id from " + table.name();
  db::TZConnection connection;
  useLocalProfile(connection, GetParam());
  db::TZQuery query(connection);

  run(query, "insert into " + table.name() + " (id) values (1)");
  EXPECT_EQ(countCommitted(select), 1);

  const std::string failing =
      "insert into " + table.name() + " (id) select 2 from rdb$database union all select 1 from rdb$database";
  const std::string error = errorOf([&] { run(query, failing); });
  EXPECT_EQ(error.rfind("SQL Error:  violation of PRIMARY or UNIQUE KEY constraint", 0), 0u) << error;
  EXPECT_NE(error.find(". Error Code: -803. "), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(" The SQL: " + failing + "\r\n; ")) << error;
  EXPECT_EQ(countCommitted(select), 1);

  run(query, "insert into " + table.name() + " (id) values (3)");
  EXPECT_EQ(countCommitted(select + " where id in (1, 3)"), 2);
  EXPECT_EQ(countCommitted(select), 2);
}

// A COMMIT or ROLLBACK line ends the connection's transaction; the next statements run in a new one with
// the same parameters. SET TRANSACTION is refused.
TEST_P(FirebirdCommitTest, CommitAndRollbackLinesLeaveTheConnectionWorking) {
  ScratchTable table("FBT_K", "id integer");
  const std::string insert = "insert into " + table.name() + " (id) values ";
  const bool readCommitted = GetParam() == db::tiReadCommitted;
  // Read from the context of the current transaction: a monitoring snapshot would outlive commit retaining.
  const std::string sameParameters =
      std::string("select 1 from rdb$database where rdb$get_context('SYSTEM', 'ISOLATION_LEVEL') = ") +
      (readCommitted ? "'READ COMMITTED' and rdb$get_context('SYSTEM', 'LOCK_TIMEOUT') = '0'"
                     : "'SNAPSHOT' and rdb$get_context('SYSTEM', 'LOCK_TIMEOUT') = '-1'");
  db::TZConnection connection;
  useLocalProfile(connection, GetParam());
  db::TZQuery query(connection);

  EXPECT_EQ(count(query, sameParameters), 1);
  run(query, "commit");
  run(query, insert + "(1)");
  EXPECT_EQ(countCommitted("select id from " + table.name()), 1);
  EXPECT_EQ(count(query, sameParameters), 1);
  run(query, "rollback");
  run(query, insert + "(2)");
  EXPECT_EQ(countCommitted("select id from " + table.name()), 2);
  EXPECT_EQ(count(query, sameParameters), 1);

  EXPECT_EQ(errorOf([&] { run(query, "set transaction read committed no wait"); }),
            "Statement is not allowed");
  run(query, insert + "(3)");
  EXPECT_EQ(countCommitted("select id from " + table.name()), 3);
  EXPECT_EQ(count(query, sameParameters), 1);
}

// Open sends the statement without committing it; destroying the connection commits.
TEST_P(FirebirdCommitTest, OpenDoesNotCommitAndDestructionDoes) {
  ScratchTable table("FBT_D", "id integer");
  const std::string select = "select id from " + table.name();
  {
    db::TZConnection connection;
    useLocalProfile(connection, GetParam());
    db::TZQuery query(connection);
    EXPECT_EQ(count(query, "insert into " + table.name() + " (id) values (1)"), 0);
    EXPECT_EQ(countCommitted(select), 0);
  }
  EXPECT_EQ(countCommitted(select), 1);
}

INSTANTIATE_TEST_SUITE_P(BothLevels, FirebirdCommitTest, testing::Values(db::tiReadCommitted, db::tiNone),
                         [](const auto& info) {
                           return info.param == db::tiNone ? "tiNone" : "tiReadCommitted";
                         });

// A statement that executes but cannot be committed (a table another attachment uses) fails, and its
// work is undone: left pending it would fail every later commit and be committed with a later success.
TEST(FirebirdStatementTest, StatementWhoseCommitFailsLeavesNothingPending) {
  ScratchTable table("FBT_U", "id integer");
  const std::string select = "select id from " + table.name();
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  {
    db::TZConnection other;
    useLocalProfile(other);
    db::TZQuery reader(other);
    reader.AddSQL(select);
    reader.Open();
    const std::string error = errorOf([&] { run(query, "drop table " + table.name()); });
    EXPECT_EQ(
        error,
        "SQL Error:  lock conflict on no wait transaction unsuccessful metadata update object TABLE \"" +
            table.name() +
            "\" is in use. Error Code: -901. Unsuccessful execution caused by system "
            "error that does not preclude successful execution of subsequent statements");
  }
  run(query, "insert into " + table.name() + " (id) values (1)");
  EXPECT_EQ(countCommitted(select), 1);
}

// The version probe: open a select, count every row.
TEST(FirebirdStatementTest, RecordCountOfAnOpenedSelect) {
  ScratchTable table("FBT_P", "nu_versao integer");
  const std::string probe = "select * from " + table.name() + " where nu_versao = 3400";
  const std::string insert = "insert into " + table.name() + " (nu_versao) values ";
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  db::TZQuery writer(connection);

  EXPECT_EQ(count(query, probe), 0);
  run(writer, insert + "(3300)");
  run(writer, insert + "(3400)");
  EXPECT_EQ(count(query, probe), 1);
  run(writer, insert + "(3400)");
  run(writer, insert + "(3400)");
  EXPECT_EQ(count(query, probe), 3);
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_TRUE(query.Active());
  query.Close();
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.RecordCount(), 0);
}

// Errors at prepare and at fetch quote the statement; the first leaves the query closed.
TEST(FirebirdStatementTest, OpenAndFetchErrorsQuoteTheStatement) {
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  EXPECT_EQ(
      errorOf([&] { count(query, "select * from nosuch where nu_versao = 3400"); }),
      "SQL Error:  Dynamic SQL Error SQL error code = -204 Table unknown NOSUCH At line 1, column 15. Error "
      "Code: -204. Undefined name The SQL: select * from nosuch where nu_versao = 3400\r\n; ");
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(
      errorOf([&] { count(query, "select 1/0 from rdb$database"); }),
      "SQL Error:  arithmetic exception, numeric overflow, or string truncation Integer divide by zero.  The "
      "code attempted to divide an integer value by an integer divisor of zero.. Error Code: -802. "
      "Arithmetic "
      "overflow or division by zero has occurred. The SQL: select 1/0 from rdb$database\r\n; ");
}

// How many rows each kind of statement changed, as the version stamp needs to know.
TEST(FirebirdStatementTest, RowsChangedByEachStatementAreCounted) {
  ScratchTable table("FBT_R", "id integer");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  const auto rows = [&](const std::string& sql) {
    query.Close();
    query.ClearSQL();
    query.SetSQL(sql);
    return query.ExecSQLCountingRows();
  };
  const std::string& t = table.name();
  EXPECT_EQ(rows("update " + t + " set id = 1"), 0);
  EXPECT_EQ(rows("insert into " + t + " (id) values (1)"), 1);
  EXPECT_EQ(rows("insert into " + t + " (id) values (2)"), 1);
  EXPECT_EQ(rows("update " + t + " set id = id where id = 2"), 1);
  EXPECT_EQ(rows("update " + t + " set id = id + 10"), 2);
  EXPECT_EQ(rows("insert into " + t + " (id) select id from " + t), 2);
  EXPECT_EQ(rows("delete from " + t + " where id = 11"), 2);
  EXPECT_EQ(rows("select id from " + t), 0);
  EXPECT_EQ(countCommitted("select id from " + t), 2);
}

// Statements that the server answers with output parameters: procedures with and without them, and
// INSERT ... RETURNING. Each runs once and is committed like any other line.
TEST(FirebirdStatementTest, ProceduresAndReturningRunAndCommit) {
  ScratchTable table("FBT_E", "id integer");
  const std::string& t = table.name();
  const std::string quiet = fbtest::uniqueName("FBP_Q");
  const std::string answering = fbtest::uniqueName("FBP_A");
  fbtest::changeMetadata("create or alter procedure " + quiet + " as begin insert into " + t +
                         " (id) values (1); end");
  fbtest::changeMetadata("create or alter procedure " + answering +
                         " returns (doubled integer, note varchar(20)) " + "as begin insert into " + t +
                         " (id) values (2); doubled = 4; note = 'done'; end");
  {
    db::TZConnection connection;
    useLocalProfile(connection);
    db::TZQuery query(connection);
    run(query, "execute procedure " + quiet);
    run(query, "execute procedure " + answering);
    run(query, "insert into " + t + " (id) values (3) returning id");
    run(query, "update " + t + " set id = 13 where id = 3 returning id, old.id");
    EXPECT_EQ(countCommitted("select id from " + t + " where id in (1, 2, 13)"), 3);
    EXPECT_EQ(count(query, "select id from " + t), 3);
  }
  fbtest::changeMetadata("drop procedure " + quiet);
  fbtest::changeMetadata("drop procedure " + answering);
}

// A statement with a row that goes in its own transaction: both committed together, neither when the
// statement or the row fails, and the connection goes on after each. The row's values are text, taken
// by the server as its columns' types.
TEST(FirebirdStatementTest, ACompanionRowIsCommittedExactlyWithItsStatement) {
  ScratchTable lines("FBT_L", "id integer primary key, note varchar(10)");
  ScratchTable rows("FBT_R", "k integer primary key, v varchar(20)");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  const auto execute = [&](const std::string& line, int k, const std::string& v) -> std::string {
    query.Close();
    query.ClearSQL();
    query.SetSQL(line);
    try {
      query.ExecSQLWithRow({rows.name(), {"k", "v"}, {std::to_string(k), v}});
      return "ok";
    } catch (const db::CompanionRowFailed&) {
      return "row failed";
    } catch (const db::DbError&) {
      return "line failed";
    }
  };
  const std::string insert = "insert into " + lines.name() + " (id, note) values ";
  const struct {
    std::string line;
    int k;
    std::string v;
    std::string outcome;
  } cases[] = {
      {insert + "(1, 'a')", 1, "a'b\\c", "ok"},
      {insert + "(2, :p)", 2, "with NULL", "ok"},
      {insert + "(1, 'again')", 3, "line failed", "line failed"},
      {insert + "(4, 'd')", 1, "row failed", "row failed"},
      {insert + "(5, 'e')", 5, "after", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(execute(c.line, c.k, c.v), c.outcome) << c.line;
  }
  EXPECT_EQ(countCommitted("select id from " + lines.name()), 3);
  EXPECT_EQ(countCommitted("select id from " + lines.name() +
                           " where id in (1, 2, 5) and note is distinct from 'again'"),
            3);
  EXPECT_EQ(countCommitted("select k from " + rows.name()), 3);
  EXPECT_EQ(countCommitted("select k from " + rows.name() + " where k = 1 and v = 'a''b\\c'"), 1);
  EXPECT_EQ(countCommitted("select k from " + rows.name() + " where k = 5 and v = 'after'"), 1);
}

}  // namespace
