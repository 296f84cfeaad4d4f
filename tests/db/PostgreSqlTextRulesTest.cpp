/*
 * Checks the driver's text-only decisions: whether a line may carry its commit along, whether it
 * may be sent ahead, which path it takes, and where its journal row goes. Command tags and
 * connection strings are checked beside them. Every test walks literal inputs through one function
 * and opens no connection, so the tables state the rules by example. The expected paths agree with
 * the other verdicts: a line refused for sending ahead falls back to the rule on taking its commit
 * along, and then to its parameters, its row and the session's abilities.
 */
#include "db/PostgreSqlTextRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace db {
namespace {

using namespace std::string_literals;

// The check is a cheap scan that may err only towards false, which costs a round trip. One ';'
// with nothing but blanks or control bytes after it still counts as a single statement; a second
// ';' does not.
TEST(PostgreSqlTextRulesTest, TellsWhichLinesMayTakeTheirCommitInTheSameRoundTrip) {
  struct Case {
    std::string sql;
    bool chainable;
  };
  // The last three cases come one letter short of "copy": a blank breaks the word, or the text
  // ends after "cop". They hold the scan to the whole word and to the end of the text.
  const std::vector<Case> cases = {
      {"insert into t values (1)", true},
      {"insert into t values (1);", true},
      {"insert into t values (1);  \t\r\n", true},
      {"insert into t values (1);\x01\x1f", true},  // control bytes count as blanks
      {"", true},
      {"insert into t values (1); insert into t values (2)", false},
      {"insert into t values (1);;", false},
      {"insert into t values (';') ", false},  // a quoted ';' costs only the slower way
      {"copy t from stdin", false},
      {"CoPy t to stdout", false},
      {"insert into copycat values (1)", false},  // any "copy" may be one
      {"insert into t values ('cop y')", true},
      {"select 'cop'", true},
      {"select 1 -- COP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sql: " + c.sql);
    EXPECT_EQ(chainable(StatementText{c.sql, 0}), c.chainable);
    // The second field is the number of parameters. The verdict rests on the text alone, so 0 and
    // 2 must agree; what parameters demand is left to linePath.
    EXPECT_EQ(chainable(StatementText{c.sql, 2}), c.chainable);
  }
}

// Rehearsal overrides everything, then sending ahead where the line allows it. Otherwise a line
// that cannot take its commit goes alone; one that can is glued to it when it has neither row nor
// parameters, and needs a pipeline when it has either. So "insert into t values ($1)" with one
// parameter is Pipelined on a current client and Alone on an old one.
TEST(PostgreSqlTextRulesTest, ChoosesOnePathPerLineRowAndSession) {
  const CompanionRow row{"j", {"k"}, {"insert_KRU.sql"}};
  // The quote in this value must not change the path: the case that uses it expects SentAhead,
  // just like the plain row.
  const CompanionRow quotedRow{"j", {"k"}, {"o'brien.sql"}};
  const SessionAbilities current{.pipelines = true};
  const SessionAbilities oldClient{.pipelines = false};
  // Designated initializers must follow the order in which the members are declared, so a new
  // ability has to be named in its declared place here.
  const SessionAbilities rehearsal{.rehearsal = true, .pipelines = true};
  const SessionAbilities ahead{.pipelines = true, .sendsAhead = true};
  const SessionAbilities rehearsalAhead{.rehearsal = true, .pipelines = true, .sendsAhead = true};
  // The rows are held by pointer, null meaning that the line has none. For "select $1" the count
  // decides: with 0 parameters the placeholder belongs to the script and the line is not sent
  // ahead, while with 1 it is the driver's own.
  const struct {
    StatementText line;
    const CompanionRow* row;
    SessionAbilities session;
    LinePath path;
  } cases[] = {
      {{"insert into t values (1)", 0}, nullptr, current, LinePath::GluedWithCommit},
      {{"insert into t values (1)", 0}, nullptr, oldClient, LinePath::GluedWithCommit},
      {{"-- only a note", 0}, nullptr, current, LinePath::GluedWithCommit},
      {{"insert into t values (1)", 0}, &row, current, LinePath::Pipelined},
      {{"-- only a note", 0}, &row, current, LinePath::Pipelined},
      {{"insert into t values ($1)", 1}, nullptr, current, LinePath::Pipelined},
      {{"insert into t values ($1)", 1}, &row, current, LinePath::Pipelined},
      {{"insert into t values ($1)", 1}, nullptr, oldClient, LinePath::Alone},
      {{"insert into t values ($1)", 1}, &row, oldClient, LinePath::Alone},
      {{"insert into t values (1)", 0}, &row, oldClient, LinePath::Alone},
      {{"select 1; select 2", 0}, nullptr, current, LinePath::Alone},
      {{"select 1; select 2", 0}, &row, current, LinePath::Alone},
      {{"copy t from stdin", 0}, nullptr, current, LinePath::Alone},
      {{"copy t from stdin", 0}, &row, current, LinePath::Alone},
      {{"insert into t values (1)", 0}, &row, rehearsal, LinePath::Rehearsed},
      {{"select 1; select 2", 1}, nullptr, rehearsal, LinePath::Rehearsed},
      // Sending ahead takes every line that may go ahead, whatever its row; the others go their own way.
      {{"insert into t values (1)", 0}, nullptr, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &row, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &quotedRow, ahead, LinePath::SentAhead},
      {{"insert into t values ($1)", 1}, &row, ahead, LinePath::SentAhead},
      {{"-- only a note", 0}, &row, ahead, LinePath::SentAhead},
      {{"set transaction_isolation = 'serializable'", 0}, &row, ahead, LinePath::SentAhead},
      {{"select 1; select 2", 0}, nullptr, ahead, LinePath::Alone},
      {{"select 1; select 2", 0}, &row, ahead, LinePath::Alone},
      {{"commit", 0}, nullptr, ahead, LinePath::GluedWithCommit},
      {{"begin", 0}, &row, ahead, LinePath::Pipelined},
      {{"vacuum t", 0}, &row, ahead, LinePath::Pipelined},
      {{"copy t from stdin", 0}, &row, ahead, LinePath::Alone},
      {{"select 'open", 0}, nullptr, ahead, LinePath::GluedWithCommit},
      {{"select $1", 0}, nullptr, ahead, LinePath::GluedWithCommit},
      {{"select $1 -- from :p", 1}, nullptr, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &row, rehearsalAhead, LinePath::Rehearsed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("sql: " + c.line.sql + (c.row != nullptr ? ", row " + c.row->values[0] : ", no row") +
                 (c.session.pipelines ? "" : ", no pipeline") +
                 (c.session.sendsAhead ? ", sending ahead" : ""));
    EXPECT_EQ(linePath(c.line, c.row, c.session), c.path);
  }
}

// A row goes first unless the line must come first in its transaction, or would undo it.
TEST(PostgreSqlTextRulesTest, PlacesAJournalRowByWhatTheLineIs) {
  // PostgreSQL refuses to change the isolation level once a transaction has run a query, so a row
  // written first would make such a line fail; after a rollback the row would be gone. Only the
  // leading command counts, past blanks and nested comments, and as a whole word: "beginning" and
  // a set_config call inside a select keep the row in front.
  const struct {
    std::string sql;
    RowPlace place;
  } cases[] = {
      {"insert into t values (1)", RowPlace::BeforeLine},
      {"START TRANSACTION READ ONLY", RowPlace::AfterCommit},
      {"start transaction isolation level serializable, read only", RowPlace::AfterCommit},
      {"  /* a /* nested */ note */ -- and one\n\tBegin isolation level repeatable read",
       RowPlace::AfterCommit},
      {"BEGIN; insert into t values (1); COMMIT", RowPlace::AfterCommit},
      {"SET TRANSACTION READ ONLY", RowPlace::AfterCommit},
      {"set transaction_isolation = 'serializable'", RowPlace::AfterCommit},
      {"SET LOCAL transaction_read_only = on", RowPlace::AfterCommit},
      {"set session transaction_deferrable to on", RowPlace::AfterCommit},
      {"ROLLBACK", RowPlace::AfterCommit},
      {"abort", RowPlace::AfterCommit},
      // Commits its row with it, and what a session setting changes begins with the next transaction.
      {"COMMIT", RowPlace::BeforeLine},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", RowPlace::BeforeLine},
      {"set search_path = dbkru", RowPlace::BeforeLine},
      {"set local statement_timeout = 0", RowPlace::BeforeLine},
      {"update t set v = set_config('transaction_read_only', 'on', true)", RowPlace::BeforeLine},
      {"select set_config('TRANSACTION_ISOLATION', 'serializable', true)", RowPlace::BeforeLine},
      {"select set_config('transaction_deferrable', 'on', true)", RowPlace::BeforeLine},
      {"insert into t values ('begin')", RowPlace::BeforeLine},
      {"insert into begin_log values (1)", RowPlace::BeforeLine},
      {"beginning", RowPlace::BeforeLine},
      {"-- begin", RowPlace::BeforeLine},
      {"(select 1) -- start", RowPlace::BeforeLine},
      {"", RowPlace::BeforeLine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rowPlace(c.sql), c.place) << c.sql;
  }
}

// The word must match completely and in the same case, so "INSERTED" is not "INSERT", and an empty
// tag matches nothing.
TEST(PostgreSqlTextRulesTest, ReadsTheCommandOfATagByItsFirstWordOnly) {
  EXPECT_TRUE(commandIsOneOf("INSERT 0 1", {"UPDATE", "INSERT"}));
  EXPECT_TRUE(commandIsOneOf("SET", {"SET"}));
  EXPECT_FALSE(commandIsOneOf("INSERTED 0 1", {"INSERT"}));
  EXPECT_FALSE(commandIsOneOf("SELECT 1", {"INSERT", "UPDATE"}));
  EXPECT_FALSE(commandIsOneOf("", {"INSERT"}));
  EXPECT_FALSE(commandIsOneOf("insert 0 1", {"INSERT"}));
}

TEST(PostgreSqlTextRulesTest, ConnectionStringQuotesEveryByteAndLeavesEmptyValuesOut) {
  // Keywords and values are parallel arrays matched by index, and both end with a null pointer.
  const char* const keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* const values[] = {"", "5432", "kru db", "o'brien", "a\\'b c=d", nullptr};
  // Inside the quotes a backslash and a quote each get a backslash in front: the password a\'b c=d
  // becomes a\\\'b c=d. The empty host disappears with its keyword, which leaves libpq to its own
  // default for it.
  EXPECT_EQ(connectionString(keywords, values),
            "port='5432' dbname='kru db' user='o\\'brien' password='a\\\\\\'b c=d'");

  // With every value left out, no stray blank or keyword may remain.
  const char* const onlyEmpty[] = {"", "", "", "", "", nullptr};
  EXPECT_EQ(connectionString(keywords, onlyEmpty), "");

  // Bytes outside ASCII and control bytes pass through unchanged. The hex escape \xA1 ends where
  // it does because the 's' after it is no hex digit.
  const char* const nonAscii[] = {"h\xC3\xA1st", "", "", "", "\x01\xFF", nullptr};
  EXPECT_EQ(connectionString(keywords, nonAscii), "host='h\xC3\xA1st' password='\x01\xFF'");
}

// Unlike the scan for "copy" and ';' above, this verdict reads quotes, dollar quotes and comments,
// so "insert into copycat" and "select 'begin; commit'" pass here though that scan turns them
// down. Text whose quote or comment never closes is Unclassified, as its statements cannot be told
// apart.
TEST(PostgreSqlTextRulesTest, SendsAheadOnlyLinesWhoseOutcomeCannotDiffer) {
  struct Case {
    std::string sql;
    SendAhead verdict;
  };
  using enum SendAhead;
  // The last case is an ordinary insert around 65,536 letters, so its length alone turns Yes into
  // Long.
  const std::vector<Case> cases = {
      {"insert into t values (1)", Yes},
      {"insert into t values (1);  \r\n", Yes},
      {"update t set v = $1 where id = $2", Yes},
      {"SET search_path TO dbkru, public", Yes},
      {"create index i on t (v)", Yes},
      {"select 'begin; commit'", Yes},                 // words inside a string are no statement
      {"insert into t values ($$;COPY$$)", Yes},       // nor inside a dollar quote
      {"-- only a comment", Yes},                      // an empty query either way
      {"/* a /* nested */ comment */ select 1", Yes},  // nested comments close as the server reads them
      {"insert into copycat values (1)", Yes},         // COPY only as the command
      {"insert into t values (1); insert into t values (2)", SeveralStatements},
      {"select 1; -- a comment after it\nselect 2", SeveralStatements},
      {"copy t from stdin", Copy},
      {"CoPy t to stdout", Copy},
      {"/* lead */ COPY t (v) FROM STDIN", Copy},
      {"begin", TransactionControl},
      {"START TRANSACTION ISOLATION LEVEL SERIALIZABLE", TransactionControl},
      {"commit", TransactionControl},
      {"END", TransactionControl},
      {"rollback", TransactionControl},
      {"abort", TransactionControl},
      {"savepoint s", TransactionControl},
      {"release savepoint s", TransactionControl},
      {"prepare transaction 'x'", TransactionControl},
      {"set transaction read only", TransactionControl},
      {"set local work_mem = '1MB'", TransactionControl},
      {"lock table t in exclusive mode", TransactionControl},
      {"declare c cursor for select 1", TransactionControl},
      {"do $$ begin commit; end $$", TransactionControl},
      {"call p()", TransactionControl},
      {"vacuum t", OutsideTransactionBlock},
      {"VACUUM (ANALYZE) t", OutsideTransactionBlock},
      {"create database d", OutsideTransactionBlock},
      {"create index concurrently i on t (v)", OutsideTransactionBlock},
      {"alter system set work_mem = '1MB'", OutsideTransactionBlock},
      {"discard all", OutsideTransactionBlock},
      {"reindex database d", OutsideTransactionBlock},
      {"create tablespace s location '/x'", OutsideTransactionBlock},
      // The driver prepares nothing of its own: a DEALLOCATE takes only the script's statements, in
      // line order as alone.
      {"deallocate all", Yes},
      {"DEALLOCATE p", Yes},
      {"prepare p as select 1", Yes},
      // Each line sent ahead begins its own read-committed transaction: the defaults do not reach it.
      {"set default_transaction_isolation = 'serializable'", Yes},
      {"reset all", Yes},
      {"select 'open", Unclassified},
      {"select $$open", Unclassified},
      {"select 1 /* open", Unclassified},
      {"select e'open\\'", Unclassified},
      // With backslash escapes in plain strings the second quote is escaped and the string runs on.
      {"select 'a\\'; vacuum; select '", Unclassified},
      {"insert into t values ('" + std::string(64 * 1024, 'x') + "')", Long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sql: " + c.sql);
    EXPECT_EQ(sendAhead(c.sql), c.verdict);
    // The reason is empty for Yes and must hold text for every other verdict, so a newly added
    // verdict needs its own wording.
    EXPECT_EQ(sendAheadReason(c.verdict).empty(), c.verdict == Yes);
  }
}

}  // namespace
}  // namespace db
