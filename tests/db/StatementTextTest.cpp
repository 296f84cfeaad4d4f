#include "db/StatementText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbError.h"

namespace db {
namespace {

using namespace std::string_literals;

struct Case {
  std::string text;
  std::string sql;  // the rebuilt text, or the expected error message when `fails`
  int parameterCount = 0;
  bool fails = false;
};

Case fails(std::string text) {
  return {std::move(text), "Incorrect token followed by \":\"", 0, true};
}

void check(const std::vector<Case>& cases, Dialect dialect) {
  for (const auto& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    if (c.fails) {
      try {
        StatementText result = checkStatementText(c.text, dialect);
        ADD_FAILURE() << "accepted as: " << result.sql;
      } catch (const DbError& e) {
        EXPECT_EQ(e.what(), c.sql);
      }
      continue;
    }
    // A refusal fails this case only, so that one run shows every case that goes wrong.
    try {
      StatementText result = checkStatementText(c.text, dialect);
      EXPECT_EQ(result.sql, c.sql);
      EXPECT_EQ(result.parameterCount, c.parameterCount);
    } catch (const DbError& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
  }
}

// Cases that come out the same in both dialects.
const std::vector<Case> kCommonCases = {
    // Without ':' nothing is touched: blanks, line ends and comments stay.
    {"insert into t values (1)\r\n", "insert into t values (1)\r\n"},
    {"  select  1 /* c */ -- d;\r\n", "  select  1 /* c */ -- d;\r\n"},
    {"", ""},
    {" \t\r\n", " \t\r\n"},
    {"select ? from t\r\n", "select ? from t\r\n"},
    // With ':' anywhere the text is rebuilt, also when the colon is only inside quotes.
    {"insert into t values ('12:30')\r\n", "insert into t values ('12:30')"},
    {"insert  into\tt\r\nvalues ('a  b', \"x:y\")\r\n", "insert into t values ('a  b', \"x:y\")"},
    {"select 'it''s :x' from t\r\n", "select 'it''s :x' from t"},
    {"/* c:1 */ select 1\r\n", "select 1"},
    {"select/* : */1\r\n", "select 1"},
    {"select 1 /* a */ /* b */ , 'x:y'\r\n", "select 1 , 'x:y'"},
    {"select /*/ :x */ 1\r\n", "select 1"},
    {"select /**/1, ':'\r\n", "select 1, ':'"},
    // "::" is one ':', a ':' at the end (before the trailing line end, blanks and comments) is dropped.
    {"select 'x'::int from t\r\n", "select 'x':int from t"},
    {"select a from t where b = 1:\r\n", "select a from t where b = 1"},
    {"select 1 : /* c */\r\n", "select 1"},
    {":", ""},
    {"a::", "a:"},
    // Unterminated quotes and comments run to the end of the text.
    {"select 'abc :x  \r\n", "select 'abc :x  \r\n"},
    {"select 1 /* :x  \r\n", "select 1"},
    // ':' followed by anything but a name.
    fails("insert into t values (12:30)\r\n"),
    fails("select : a from t\r\n"),
    fails("select :1\r\n"),
    fails("select :'x'\r\n"),
    fails("select :+a\r\n"),
    fails("select :$a\r\n"),
    fails("select :/* c */a\r\n"),
    // Each word in a text of its own, in mixed case: a text refused at its first word would hide the rest.
    fails("select a from t where b = :AND\r\n"),
    fails("select a from t where b = :Or\r\n"),
    fails("select a from t where b = :not\r\n"),
    fails("select a from t where b = :xor\r\n"),
    fails("select a from t where b = :Like\r\n"),
    fails("select a from t where b = :IS\r\n"),
    fails("select a from t where b = :null\r\n"),
    fails("select a from t where b = :True\r\n"),
    fails("select a from t where b = :FALSE\r\n"),
};

std::vector<Case> withDialectCases(std::vector<Case> specific) {
  std::vector<Case> all = kCommonCases;
  all.insert(all.end(), specific.begin(), specific.end());
  return all;
}

TEST(StatementText, Firebird) {
  check(withDialectCases({
            {"insert into t values (:a)\r\n", "insert into t values (?)", 1},
            {"insert into t (a, b) values (:a, :b_2$x);\r\n", "insert into t (a, b) values (?, ?);", 2},
            {"update t set x = :\"Name\" where y = :\"a b\"\r\n", "update t set x = ? where y = ?", 2},
            {"select :ANDx, :nulls, :_is from t\r\n", "select ?, ?, ? from t", 3},
            {"select :c\xc3\xb3"
             "digo from t\r\n",
             "select ? from t", 1},
            {"select\0:a from t"s, "select ? from t", 1},
            {"select ? from t where a = :a\r\n", "select ? from t where a = ?", 1},
            {"insert into a values (:x); insert into b values (:y)\r\n",
             "insert into a values (?); insert into b values (?)", 2},
            {":::a", ":?", 1},
            {"select :a /* x", "select ?", 1},
            {"select :\"abc", "select ?", 1},
            // Two hyphens are ordinary text here.
            {"select a--b from t where c = :c\r\n", "select a--b from t where c = ?", 1},
            fails("insert into t values (:a) -- note: x\r\n"),
            // No dollar quotes, no escape strings, no nesting comments: '$' is a name byte, a backslash
            // an ordinary one, and the first "*/" ends a comment.
            {"select $$a:b$$\r\n", "select $$a?", 1},
            {"select $q$ :x $q$\r\n", "select $q$ ? $q$", 1},
            fails("do $$ declare x int; begin x := 1; end $$\r\n"),
            {"select E'a\\', :x\r\n", "select E'a\\', ?", 1},
            {"select E'a\\'b:c'", "select E'a\\'b?'", 1},
            {"select 1 /* a /* b */ :x */\r\n", "select 1 ? */", 1},
        }),
        Dialect::Firebird);
}

TEST(StatementText, PostgreSql) {
  check(withDialectCases({
            {"insert into t values (:a)\r\n", "insert into t values ($1)", 1},
            {"insert into t (a, b) values (:a, :b_2$x);\r\n", "insert into t (a, b) values ($1, $2);", 2},
            {"update t set x = :\"Name\" where y = :\"a b\"\r\n", "update t set x = $1 where y = $2", 2},
            {"select :ANDx, :nulls, :_is from t\r\n", "select $1, $2, $3 from t", 3},
            {"select :c\xc3\xb3"
             "digo from t\r\n",
             "select $1 from t", 1},
            {"select\0:a from t"s, "select $1 from t", 1},
            {"select ? from t where a = :a\r\n", "select ? from t where a = $1", 1},
            {"insert into a values (:x); insert into b values (:y)\r\n",
             "insert into a values ($1); insert into b values ($2)", 2},
            {":::a", ":$1", 1},
            {"values (:a,:b,:c,:d,:e,:f,:g,:h,:i,:j,:k)\r\n", "values ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
             11},
            {"select :a /* x", "select $1", 1},
            {"select :\"abc", "select $1", 1},
            // Two hyphens start a comment up to the line end, which stays as a blank.
            {"select a--b :x\nfrom t where c = :c\r\n", "select a from t where c = $1", 1},
            {"insert into t values (:a) -- note: x\r\n", "insert into t values ($1)", 1},
            {"select 1 : -- c", "select 1"},
            fails("select 1 : -- c\nx"),
            // Dollar quotes: kept as they are, blanks, comments and ':' inside included.
            {"do  $$ declare x int;  begin x := 1; end $$\r\n", "do $$ declare x int;  begin x := 1; end $$"},
            {"select $$a:b$$\r\n", "select $$a:b$$"},
            {"select $$a -- b:c$$, :x\r\n", "select $$a -- b:c$$, $1", 1},
            {"select $q_1$ :x $$ ' $q_1$, :y\r\n", "select $q_1$ :x $$ ' $q_1$, $1", 1},
            {"select $a$ :x $b$ $A$ :y $a$, :z\r\n", "select $a$ :x $b$ $A$ :y $a$, $1", 1},
            {"select $$a$$:x\r\n", "select $$a$$$1", 1},
            {"select 1$$:x$$\r\n", "select 1$$:x$$"},
            {"select $q$ a:b  \r\n", "select $q$ a:b  \r\n"},
            {"select $$a:", "select $$a:"},
            // A '$' inside a name is part of it; "$1" and "$1$" open nothing.
            {"select a$$ :x, b$$\r\n", "select a$$ $1, b$$", 1},
            {"select x$q$ :y, $q$ :z $q$\r\n", "select x$q$ $1, $q$ :z $q$", 1},
            {"select $1$ :a $1$\r\n", "select $1$ $1 $1$", 1},
            {"select $1, $ :a $\r\n", "select $1, $ $1 $", 1},
            // E'' strings take backslash escapes; a doubled quote stays inside too.
            {"select E'a\\'b:c'\r\n", "select E'a\\'b:c'"},
            {"select e'\\\\', :x\r\n", "select e'\\\\', $1", 1},
            {"select E'it''s  :x', :y\r\n", "select E'it''s  :x', $1", 1},
            {"select E'a\\', :x  \r\n", "select E'a\\', :x  \r\n"},
            {"select 'a\\', :x\r\n", "select 'a\\', $1", 1},
            {"select xE'\\', :y\r\n", "select xE'\\', $1", 1},
            {"select 1-E'\\':x'\r\n", "select 1-E'\\':x'"},
            // Block comments nest.
            {"select 1 /* a /* b */ :x */\r\n", "select 1"},
            {"select /* a /* b */ c */ 1, :x\r\n", "select 1, $1", 1},
            {"select 1 /* /* */ :x\r\n", "select 1"},
            {"select /*/* */ :x */ */ :y\r\n", "select */ $1", 1},
        }),
        Dialect::PostgreSQL);
}

// A statement's tokens as one text: statements apart by " | ", a quoted one as <q>, "@n" after a token
// inside n parentheses, "[n]" after one inside n brackets.
std::string shown(const std::vector<std::vector<ServerToken>>& statements) {
  std::string out;
  for (const std::vector<ServerToken>& statement : statements) {
    out += out.empty() ? "" : " | ";
    for (std::size_t i = 0; i < statement.size(); ++i) {
      const ServerToken& token = statement[i];
      out += i == 0 ? "" : " ";
      out += token.kind == ServerToken::Kind::Quoted ? "<q>" : token.text;
      if (token.parentheses > 0) {
        out += "@" + std::to_string(token.parentheses);
      }
      if (token.brackets > 0) {
        out += "[" + std::to_string(token.brackets) + "]";
      }
    }
  }
  return out;
}

TEST(StatementText, AsTheServerReadsIt) {
  const struct {
    std::string text;
    Dialect dialect;
    StatementCut cut;
    std::string tokens;
  } cases[] = {
      // Both servers know "--" comments to the line end, though the parameter check knows them on
      // PostgreSQL only.
      {"select 1 from t -- ; select 2\r\n", Dialect::Firebird, StatementCut::AsTheServer, "SELECT 1 FROM T"},
      {"select 1 -- x\r\n, 2", Dialect::Firebird, StatementCut::AsTheServer, "SELECT 1 , 2"},
      {"-- a ? \r\n /* b */", Dialect::Firebird, StatementCut::AsTheServer, ""},
      {"select a--b", Dialect::PostgreSQL, StatementCut::AsTheServer, "SELECT A"},
      // Firebird's q'' strings, closed by the delimiter's pair before a quote; a q inside a word opens none.
      {"select q'{it's ?}', ? from t", Dialect::Firebird, StatementCut::AsTheServer, "SELECT <q> , ? FROM T"},
      {"select Q'<a>b>', q'xaxx', q'(a)' from t", Dialect::Firebird, StatementCut::AsTheServer,
       "SELECT <q> , <q> , <q> FROM T"},
      {"select q'{a; b", Dialect::Firebird, StatementCut::AtEverySemicolon, "SELECT <q>"},
      {"select abq'x', q 'y'", Dialect::Firebird, StatementCut::AsTheServer, "SELECT ABQ <q> , Q <q>"},
      {"select q'{a}'", Dialect::PostgreSQL, StatementCut::AsTheServer, "SELECT Q <q>"},
      // A Firebird text is one statement unless cut at every ';'.
      {"select a; select b;", Dialect::Firebird, StatementCut::AsTheServer, "SELECT A ; SELECT B ;"},
      {"select a; select b;", Dialect::Firebird, StatementCut::AtEverySemicolon, "SELECT A | SELECT B"},
      {"select 'a;b'; ; select $$;$$", Dialect::PostgreSQL, StatementCut::AsTheServer,
       "SELECT <q> | SELECT <q>"},
      // PostgreSQL's "::" and ":=" are one token each.
      {"select a::int, f(b := 1), c : d", Dialect::PostgreSQL, StatementCut::AsTheServer,
       "SELECT A :: INT , F ( B@1 :=@1 1@1 ) , C : D"},
      {"select a::int", Dialect::Firebird, StatementCut::AsTheServer, "SELECT A : : INT"},
      // Depths: a closing bracket counts as outside, a stray one is none, each statement starts at 0.
      {"update t set a = (select max(b) from u where c[1:2] > 0)", Dialect::PostgreSQL,
       StatementCut::AsTheServer,
       "UPDATE T SET A = ( SELECT@1 MAX@1 (@1 B@2 )@1 FROM@1 U@1 WHERE@1 C@1 [@1 1@1[1] :@1[1] 2@1[1] ]@1 "
       ">@1 0@1 )"},
      {"a ) b ] (", Dialect::Firebird, StatementCut::AsTheServer, "A ) B ] ("},
      {"select (1; select 2", Dialect::PostgreSQL, StatementCut::AsTheServer, "SELECT ( 1@1 | SELECT 2"},
      {"select ('a' /* ) */", Dialect::PostgreSQL, StatementCut::AsTheServer, "SELECT ( <q>@1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(serverStatements(c.text, c.dialect, PlainStrings::Standard, c.cut)), c.tokens)
        << c.text << (c.dialect == Dialect::Firebird ? " (Firebird)" : " (PostgreSQL)");
  }
}

TEST(StatementText, EmptyStatement) {
  for (std::string text : {""s, " "s, "\t\r\n"s, "\0\x01\x1f "s}) {
    EXPECT_TRUE(isEmptyStatement(text)) << text.size();
  }
  for (std::string text : {" a"s, ";"s, "\x7f"s, "\xa0"s, "\r\n--"s}) {
    EXPECT_FALSE(isEmptyStatement(text)) << text;
  }
}

}  // namespace
}  // namespace db
