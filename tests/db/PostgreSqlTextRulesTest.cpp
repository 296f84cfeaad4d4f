#include "db/PostgreSqlTextRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace db {
namespace {

using namespace std::string_literals;

TEST(PostgreSqlTextRulesTest, TellsWhichLinesMayTakeTheirCommitInTheSameRoundTrip) {
  struct Case {
    std::string sql;
    bool chainable;
  };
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
    EXPECT_EQ(chainable(StatementText{c.sql, 2}), c.chainable);
  }
}

// A text of nothing to run gets no result of its own from the server, so nothing that comes after it in
// the same query may be taken for its result; a row's values go unquoted into such a query only when no
// byte of them can change what a quote, comment or dollar quote the line left open does.
TEST(PostgreSqlTextRulesTest, TellsTextsOfNothingToRunAndPlainValues) {
  const struct {
    std::string sql;
    bool nothing;
  } texts[] = {
      {"", true},
      {" \t\r\n;;", true},
      {"-- a note", true},
      {"-- a note\n; /* and /* a nested */ one */ ;", true},
      {"/* left open", true},
      {"select 1", false},
      {"-- a note\nselect 1", false},
      {"/* a /* nested */ one */ select 1", false},
      {"/* one */ */ select 1", false},
      {"-", false},
      {"/", false},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE("sql: " + t.sql);
    EXPECT_EQ(holdsNoStatement(t.sql), t.nothing);
  }
  for (const std::string value : {"insert_KRU_p.sql", "0123abcdefABCDEF", "42", ""}) {
    EXPECT_TRUE(plainValue(value)) << value;
  }
  for (const std::string value :
       {"a'b", "a b", "a-b", "a--b", "a/b", "a*b", "a$b", "a\\b", "a\"b", "a;b", "\xc3\xa7"}) {
    EXPECT_FALSE(plainValue(value)) << value;
  }
}

TEST(PostgreSqlTextRulesTest, ChoosesOnePathPerLineRowAndSession) {
  const CompanionRow plainRow{"j", {"k"}, {"insert_KRU.sql"}};
  const CompanionRow quotedRow{"j", {"k"}, {"o'brien.sql"}};
  const SessionAbilities current{.chains = true, .pipelines = true};
  const SessionAbilities oldClient{.chains = true, .pipelines = false};
  const SessionAbilities oldServer{.chains = false, .pipelines = false};
  const SessionAbilities rehearsal{.rehearsal = true, .chains = true, .pipelines = true};
  const SessionAbilities ahead{.chains = true, .pipelines = true, .sendsAhead = true};
  const SessionAbilities aheadOldServer{.chains = false, .pipelines = true, .sendsAhead = true};
  const SessionAbilities rehearsalAhead{
      .rehearsal = true, .chains = true, .pipelines = true, .sendsAhead = true};
  const struct {
    StatementText line;
    const CompanionRow* row;
    SessionAbilities session;
    LinePath path;
  } cases[] = {
      {{"insert into t values (1)", 0}, nullptr, current, LinePath::GluedWithCommit},
      {{"insert into t values (1)", 0}, &plainRow, current, LinePath::GluedWithRow},
      {{"insert into t values (1)", 0}, &quotedRow, current, LinePath::Pipelined},
      {{"-- only a note", 0}, &plainRow, current, LinePath::Pipelined},
      {{"-- only a note", 0}, nullptr, current, LinePath::GluedWithCommit},
      {{"insert into t values ($1)", 1}, nullptr, current, LinePath::Pipelined},
      {{"insert into t values ($1)", 1}, &plainRow, current, LinePath::Pipelined},
      {{"insert into t values ($1)", 1}, nullptr, oldClient, LinePath::Alone},
      {{"insert into t values ($1)", 1}, &plainRow, oldClient, LinePath::AloneThenRow},
      {{"insert into t values (1)", 0}, &quotedRow, oldClient, LinePath::AloneThenRow},
      {{"insert into t values (1)", 0}, &plainRow, oldClient, LinePath::GluedWithRow},
      {{"insert into t values (1)", 0}, nullptr, oldServer, LinePath::Alone},
      {{"insert into t values (1)", 0}, &plainRow, oldServer, LinePath::AloneThenRow},
      {{"select 1; select 2", 0}, nullptr, current, LinePath::Alone},
      {{"select 1; select 2", 0}, &plainRow, current, LinePath::AloneThenRow},
      {{"copy t from stdin", 0}, &plainRow, current, LinePath::AloneThenRow},
      {{"insert into t values (1)", 0}, &plainRow, rehearsal, LinePath::Rehearsed},
      {{"select 1; select 2", 1}, nullptr, rehearsal, LinePath::Rehearsed},
      // Sending ahead takes every line that may go ahead, whatever its row; the others go their own way.
      {{"insert into t values (1)", 0}, nullptr, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &plainRow, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &quotedRow, ahead, LinePath::SentAhead},
      {{"insert into t values ($1)", 1}, &plainRow, ahead, LinePath::SentAhead},
      {{"-- only a note", 0}, &plainRow, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &plainRow, aheadOldServer, LinePath::SentAhead},
      {{"select 1; select 2", 0}, nullptr, ahead, LinePath::Alone},
      {{"select 1; select 2", 0}, &plainRow, ahead, LinePath::AloneThenRow},
      {{"commit", 0}, nullptr, ahead, LinePath::GluedWithCommit},
      {{"vacuum t", 0}, &plainRow, ahead, LinePath::GluedWithRow},
      {{"copy t from stdin", 0}, &plainRow, ahead, LinePath::AloneThenRow},
      {{"select 'open", 0}, nullptr, aheadOldServer, LinePath::Alone},
      {{"select $1", 0}, nullptr, ahead, LinePath::GluedWithCommit},
      {{"select $1 -- from :p", 1}, nullptr, ahead, LinePath::SentAhead},
      {{"insert into t values (1)", 0}, &plainRow, rehearsalAhead, LinePath::Rehearsed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("sql: " + c.line.sql + (c.row != nullptr ? ", row " + c.row->values[0] : ", no row") +
                 (c.session.chains ? "" : ", server before 12") +
                 (c.session.pipelines ? "" : ", no pipeline") +
                 (c.session.sendsAhead ? ", sending ahead" : ""));
    EXPECT_EQ(linePath(c.line, c.row, c.session), c.path);
  }
}

TEST(PostgreSqlTextRulesTest, ReadsTheCommandOfATagByItsFirstWordOnly) {
  EXPECT_TRUE(commandIsOneOf("INSERT 0 1", {"UPDATE", "INSERT"}));
  EXPECT_TRUE(commandIsOneOf("SET", {"SET"}));
  EXPECT_FALSE(commandIsOneOf("INSERTED 0 1", {"INSERT"}));
  EXPECT_FALSE(commandIsOneOf("SELECT 1", {"INSERT", "UPDATE"}));
  EXPECT_FALSE(commandIsOneOf("", {"INSERT"}));
  EXPECT_FALSE(commandIsOneOf("insert 0 1", {"INSERT"}));
}

TEST(PostgreSqlTextRulesTest, KeepsTheChainedTransactionOnlyAfterCommandsThatCannotChangeIt) {
  for (const char* tag : {"INSERT 0 3", "UPDATE 2", "DELETE 0", "MERGE 1", "CREATE TABLE", "ALTER TABLE",
                          "DROP INDEX", "COMMENT", "GRANT", "REVOKE", "TRUNCATE TABLE"}) {
    EXPECT_TRUE(keepsTransactionCharacteristics(tag)) << tag;
  }
  // A select, DO or CALL may run a function that sets transaction_read_only; SET and BEGIN may set
  // modes; an empty tag names no command.
  for (const char* tag : {"SELECT 1", "DO", "CALL", "SET", "BEGIN", "START TRANSACTION", "COMMIT", ""}) {
    EXPECT_FALSE(keepsTransactionCharacteristics(tag)) << tag;
  }
}

TEST(PostgreSqlTextRulesTest, ConnectionStringQuotesEveryByteAndLeavesEmptyValuesOut) {
  const char* const keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* const values[] = {"", "5432", "kru db", "o'brien", "a\\'b c=d", nullptr};
  EXPECT_EQ(connectionString(keywords, values),
            "port='5432' dbname='kru db' user='o\\'brien' password='a\\\\\\'b c=d'");

  const char* const onlyEmpty[] = {"", "", "", "", "", nullptr};
  EXPECT_EQ(connectionString(keywords, onlyEmpty), "");

  const char* const nonAscii[] = {"h\xC3\xA1st", "", "", "", "\x01\xFF", nullptr};
  EXPECT_EQ(connectionString(keywords, nonAscii), "host='h\xC3\xA1st' password='\x01\xFF'");
}

TEST(PostgreSqlTextRulesTest, SendsAheadOnlyLinesWhoseOutcomeCannotDiffer) {
  struct Case {
    std::string sql;
    SendAhead verdict;
  };
  using enum SendAhead;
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
      {"deallocate all", SessionState},
      {"DEALLOCATE raduzizo_row", SessionState},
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
    EXPECT_EQ(sendAheadReason(c.verdict).empty(), c.verdict == Yes);
  }
}

}  // namespace
}  // namespace db
