#include "db/SendAhead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace db {
namespace {

TEST(SendAheadTest, OnlyLinesWhoseOutcomeCannotDifferGoAhead) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sql: " + c.sql);
    EXPECT_EQ(sendAhead(c.sql), c.verdict);
    EXPECT_EQ(sendAheadReason(c.verdict).empty(), c.verdict == Yes);
  }
}

}  // namespace
}  // namespace db
