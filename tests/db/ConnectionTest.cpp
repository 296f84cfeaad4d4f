// TZConnection and TZQuery without a server: what is refused before any connect is tried.

#include <gtest/gtest.h>

#include <string>

#include "db/TZConnection.h"
#include "db/TZQuery.h"
#include "tests/db/DbErrorText.h"

namespace {

using dbtest::errorOf;

// Checks the refusals that TZConnection and TZQuery make on their own, by comparing the text of
// the DbError and then seeing that the connection is still closed. The protocol name must match
// exactly: another case, a trailing blank or a missing version is refused.
TEST(ConnectionTest, OnlyTheTwoProtocolNamesChooseADriver) {
  for (const std::string protocol :
       {"", "firebird", "firebird-3.0", "Firebird-2.0", "postgresql-8 ", "postgresql"}) {
    db::TZConnection connection;
    connection.Protocol = protocol;
    EXPECT_EQ(errorOf([&] { connection.Connect(); }), "Unknown protocol \"" + protocol + "\"");
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(ConnectionTest, AutoCommitOffIsRefused) {
  db::TZConnection connection;
  // A valid protocol, so that AutoCommit is the only reason left to refuse.
  connection.Protocol = "firebird-2.0";
  connection.AutoCommit = false;
  EXPECT_EQ(errorOf([&] { connection.Connect(); }), "AutoCommit off is not supported");
  EXPECT_FALSE(connection.Connected());
}

// An empty statement fails before the connection is touched: this one could not connect at all.
TEST(ConnectionTest, EmptyStatementFailsWithoutConnecting) {
  for (const char* protocol : {"firebird-2.0", "postgresql-8"}) {
    db::TZConnection connection;
    connection.Protocol = protocol;
    connection.Database = "127.0.0.1/1:nowhere";
    connection.HostName = "127.0.0.1";
    connection.Port = 1;
    db::TZQuery query(connection);
    // Control characters such as 0x01 and 0x1f count as blank too, so the last text is also empty.
    for (const std::string text : {"", " ", "\t \r\n", "\x01\x1f "}) {
      query.SetSQL(text);
      EXPECT_EQ(errorOf([&] { query.ExecSQL(); }), "SQL Query is empty");
      EXPECT_EQ(errorOf([&] { query.Open(); }), "SQL Query is empty");
    }
    // The refused line must not stay in the query: the ExecSQL after it still finds nothing to
    // run.
    EXPECT_EQ(errorOf([&] { query.AddSQL("x = 12:30"); }), "Incorrect token followed by \":\"");
    EXPECT_EQ(errorOf([&] { query.ExecSQL(); }), "SQL Query is empty");
    EXPECT_FALSE(connection.Connected());
  }
}

}  // namespace
