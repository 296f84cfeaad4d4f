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

}  // namespace
}  // namespace db
