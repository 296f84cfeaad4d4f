// Script lines through TZQuery on a real PostgreSQL server: the text the server receives and the error
// text that comes back. Each line that reaches the server stores current_query(), the text exactly as
// the server received it, so a second connection can compare it; a line sent together with its commit
// is the text before the commit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::errorOf;
using pgtest::literal;

class PostgreSqlStatementTest : public pgtest::ScratchSchema {};

struct Line {
  std::string line;
  // The ids of the rows the line inserts and the text each stored as received; none when it failed.
  std::vector<int> ids;
  std::string received;
  std::string error = "(no error)";
  bool valueIsNull = false;
  std::string value{};  // the v each row stored, when not empty
};

TEST_F(PostgreSqlStatementTest, LinesAsTheServerReceivesThem) {
  const std::string t = table();
  pgtest::Observer observer;
  observer.run("create table " + t + " (id integer primary key, v text, q text)");
  const std::string insert = "insert into " + t + " (id, q) values ";
  const std::string insertV = "insert into " + t + " (id, v, q) values ";
  const std::string padding(200 * 1024, 'x');
  const std::vector<Line> lines = {
      // Without a colon the line goes as it is, with CR LF after it.
      {insert + "(1, current_query())", {1}, insert + "(1, current_query())\r\n"},
      // A colon anywhere makes the text rebuilt: blanks folded outside quotes, trimmed, no CR LF.
      {.line = insertV + "(2, :name,   current_query())",
       .ids = {2},
       .received = insertV + "(2, $1, current_query())",
       .valueIsNull = true},
      {.line = insertV + "(3, :\"Quoted Name\", current_query())",
       .ids = {3},
       .received = insertV + "(3, $1, current_query())",
       .valueIsNull = true},
      {"select '1'::int",
       {},
       "",
       "SQL Error: ERROR:  syntax error at or near \":\"\nLINE 1: select '1':int\n                  ^"},
      {insert + "(4, current_query()):", {4}, insert + "(4, current_query())"},
      {"insert into " + t + " (id, v) values (5, 12:30)", {}, "", "Incorrect token followed by \":\""},
      {"select 1 where true :AND true", {}, "", "Incorrect token followed by \":\""},
      {insertV + " (6, 'a:b  c',  current_query())", {6}, insertV + "(6, 'a:b  c', current_query())"},
      {insert + "(7, current_query()) -- a note", {7}, insert + "(7, current_query()) -- a note\r\n"},
      {insert + "(8, current_query()) -- note: x", {8}, insert + "(8, current_query())"},
      {"/* a note */ " + insert + "(9, current_query())",
       {9},
       "/* a note */ " + insert + "(9, current_query())\r\n"},
      {"/* note: x */ " + insert + "(10, current_query())", {10}, insert + "(10, current_query())"},
      {"-- only a note", {}, ""},
      // The end of input the server points at lies after the CR LF, on a line of its own.
      {"select 1 where 1 = ?",
       {},
       "",
       "SQL Error: ERROR:  syntax error at end of input\nLINE 2: \n        ^"},
      // "$1" in a line without parameters stays plain text the server refuses.
      {"select $1",
       {},
       "",
       "SQL Error: ERROR:  there is no parameter $1\nLINE 1: select $1\n               ^"},
      {"", {}, "", "SQL Query is empty"},
      {" \t ", {}, "", "SQL Query is empty"},
      {insert + "(12, current_query());", {12}, insert + "(12, current_query());\r\n"},
      {insert + "(13, current_query()); " + insert + "(14, current_query())",
       {13, 14},
       insert + "(13, current_query()); " + insert + "(14, current_query())\r\n"},
      // PostgreSQL's own quoting: what is inside goes as it is, a ':' in it included.
      {.line = "do  $$ declare x int;  begin x := 15; " + insertV + "(x, 'do', current_query()); end $$",
       .ids = {15},
       .received = "do $$ declare x int;  begin x := 15; " + insertV + "(x, 'do', current_query()); end $$",
       .value = "do"},
      {.line = insertV + "(16,  $$a:b  -- c$$, current_query())",
       .ids = {16},
       .received = insertV + "(16, $$a:b  -- c$$, current_query())",
       .value = "a:b  -- c"},
      {.line = insertV + "(17, $q$ :x $$ $q$, current_query())",
       .ids = {17},
       .received = insertV + "(17, $q$ :x $$ $q$, current_query())",
       .value = " :x $$ "},
      {.line = insertV + "(18, E'it\\'s 12:30', current_query())",
       .ids = {18},
       .received = insertV + "(18, E'it\\'s 12:30', current_query())",
       .value = "it's 12:30"},
      {insert + "(19, current_query()) /* a /* b */ :x */", {19}, insert + "(19, current_query())"},
      {"select $$a:b$$", {}, ""},
      // Long lines: with the commit after them, rebuilt for a ':', and two statements in one line.
      {insert + "(20, current_query()) -- " + padding,
       {20},
       insert + "(20, current_query()) -- " + padding + "\r\n"},
      {.line = insertV + "(21, '" + padding + "', current_query()) -- :x",
       .ids = {21},
       .received = insertV + "(21, '" + padding + "', current_query())",
       .value = padding},
      {insert + "(22, current_query()); " + insert + "(23, current_query()) -- " + padding,
       {22, 23},
       insert + "(22, current_query()); " + insert + "(23, current_query()) -- " + padding + "\r\n"},
  };

  db::TZConnection connection;
  pgtest::useStateProfile(connection);
  db::TZQuery query(connection);
  // The commit the driver sends after the line in the same query, when it does, is not the line's.
  const std::string commit = "E'\\n;COMMIT;BEGIN ISOLATION LEVEL READ COMMITTED'";
  const std::string lineReceived = "case when right(q, length(" + commit + ")) = " + commit +
                                   " then left(q, -length(" + commit + ")) else q end";
  std::size_t rows = 0;
  for (const Line& c : lines) {
    SCOPED_TRACE(c.line);
    rows += c.ids.size();
    std::string error = errorOf([&] { dbtest::run(query, c.line); });
    EXPECT_EQ(error, c.error);
    for (int id : c.ids) {
      EXPECT_EQ(
          observer.count("select 1 from " + t + " where id = " + std::to_string(id) + " and " + lineReceived +
                         " = " + literal(c.received) + (c.valueIsNull ? " and v is null" : "") +
                         (c.value.empty() ? "" : " and v = " + literal(c.value))),
          1)
          << "row " << id;
    }
  }
  // Nothing else reached the table: the refused lines sent nothing.
  EXPECT_EQ(observer.count("select 1 from " + t), static_cast<int>(rows));
}

}  // namespace
