// The error text of a failing statement as libpq's default verbosity writes it, built by the driver for a
// long statement: first against libpq's own text for the same result, over the cases of its cursor
// display, then through TZQuery for statements long enough that the driver builds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/PostgreSqlErrorText.h"
#include "platform/Blanks.h"
#include "tests/db/ComponentTestSupport.h"
#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::errorOf;

// A raw libpq connection to pop11 in autocommit, with libpq's default verbosity.
class RawConnection {
 public:
  RawConnection()
      : pq_(db::PostgreSqlClient::shared()), connection_(db::openConnection(*pq_, pgtest::stateSettings())) {}

  const db::PostgreSqlClient& pq() const { return *pq_; }
  PGconn* get() const { return connection_.get(); }
  db::Result exec(const std::string& sql) const {
    return db::Result(pq_->exec(get(), sql.c_str()), {pq_->clear});
  }
  // libpq's own text for the failure of `sql`, as the driver reports it.
  std::string libpqText(const std::string& sql) const {
    const db::Result result = exec(sql);
    return "SQL Error: " + std::string(::platform::trimmed(pq_->resultErrorMessage(result.get())));
  }

 private:
  std::shared_ptr<const db::PostgreSqlClient> pq_;
  db::Connection connection_;
};

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(PostgreSqlErrorText, CursorMessageIsLibpqsDefaultText) {
  pgtest::clearLibPqEnvironment();
  const RawConnection raw;
  ASSERT_EQ(raw.pq().status(raw.get()), CONNECTION_OK);
  const std::string wide = repeated("\xe6\x97\xa5\xe6\x9c\xac", 30);  // 日本: two columns each
  const std::vector<std::string> statements = {
      "select nosuch_column",
      "select 1,\n  nosuch_column",
      "select 1,\r\n\r\n\tnosuch_column\r\n from pg_class",
      "select 1,\r\rnosuch_column\n, 2",
      "select\t1 +\tnosuch_column\t+ 2",
      // Lines wider than 60 columns, cut at the end, at both ends, at the start.
      "select nosuch_column + " + std::string(200, '1'),
      "select " + std::string(100, '1') + " + nosuch_column + " + std::string(100, '1'),
      "select " + std::string(150, '1') + " + nosuch_column",
      "select 1,\n" + std::string(70, '2') + " + nosuch_column + " + std::string(70, '3') + "\n, 4",
      // Characters of several bytes and of two columns before, around and after the position.
      "select '" + wide + "' || nosuch_column || '" + wide + "'",
      "select '\xc3\xa7\xc3\xa3o' || nosuch_column",
      // At the very end of the text, and on an empty last line.
      "select 1 +",
      "select 1 +\n",
      // A hint and a detail beside the cursor; a position in the text of a function, with its context.
      "select nosuch_function(1)",
      "select '2024-13-45'::date",
      "do $$ begin execute 'select nosuch_column'; end $$",
      "do $$ begin execute 'select 1,' || chr(10) || '" + std::string(80, '1') + " + nosuch_column'; end $$",
      // No position at all.
      "select 1/0",
  };
  for (const std::string& sql : statements) {
    const db::Result result = raw.exec(sql);
    ASSERT_EQ(raw.pq().resultStatus(result.get()), PGRES_FATAL_ERROR) << sql;
    EXPECT_EQ(db::cursorMessage(raw.pq(), result.get(), sql, raw.pq().clientEncoding(raw.get())),
              raw.pq().resultErrorMessage(result.get()))
        << sql;
  }
}

class PostgreSqlLongStatementTest : public pgtest::ScratchSchema {};

// Past the size where the driver builds the text, every way a line goes to the server: alone, with its
// commit, refused by the parser and sent again; the error on the first line and on a later one.
TEST_F(PostgreSqlLongStatementTest, ErrorTextsAsLibpqWritesThem) {
  const std::string padding(100 * 1024, 'x');
  const std::string t = table();
  pgtest::Observer observer;
  observer.run("create table " + t + " (id integer primary key, v text)");
  const std::vector<std::string> lines = {
      "select nosuch_column -- " + padding,
      "select 1; select nosuch_column -- " + padding,
      "select 1 + -- " + padding,
      "select '" + padding + "' || nosuch_column",
      "insert into " + t + " (id, v) values (1, '" + padding + "' || nosuch_column)",
  };
  db::TZConnection connection;
  pgtest::useStateProfile(connection);
  db::TZQuery query(connection);
  const RawConnection raw;
  for (const std::string& line : lines) {
    query.Close();
    query.ClearSQL();
    query.SetSQL(line);
    EXPECT_EQ(errorOf([&] { query.ExecSQL(); }), raw.libpqText(line + "\r\n")) << line.substr(0, 60);
    EXPECT_EQ(query.SQLText(), line + "\r\n") << "the text is as it was set";
  }
  // A long text of several lines, the error on a later one.
  query.Close();
  query.ClearSQL();
  query.AddSQL("select 1, -- " + padding);
  query.AddSQL("  nosuch_column");
  EXPECT_EQ(errorOf([&] { query.ExecSQL(); }),
            raw.libpqText("select 1, -- " + padding + "\r\n  nosuch_column\r\n"));
  // The line that succeeds after them is committed as ever.
  query.Close();
  query.ClearSQL();
  query.SetSQL("insert into " + t + " (id, v) values (2, 'two') -- " + padding);
  query.ExecSQL();
  EXPECT_EQ(observer.count("select 1 from " + t + " where id = 2"), 1);
}

}  // namespace
