/*
 * Pairs script lines and a dialect with the notes expected on them, using text constants for the
 * notes that recur. The opening words tell the kinds apart: one note says the run stops, "fails:"
 * says the line will be rejected, and "warning:" lets it run. Every row with a "fails:" note also
 * carries a piece of the error, so the prediction can be held against a real server. Many lines
 * stand twice because the dialects read them differently. noteCases() builds the table on its
 * first call and hands out the same one afterwards.
 */
#pragma once

// Script lines with the check's notes on them, per dialect: the table the notes are tested by and the
// real servers prove. The lines use the table NOTES_T (ID, A, B, C, X, Y integer, S varchar(20)) and
// the procedure NOTES_P, which the server test makes and drops.
#include <string>
#include <vector>

#include "db/Dialect.h"

namespace enginetest {

// For a ':' that begins no parameter: 12:30, ": b" with a space, or :null. Inside quotes, as in
// '12:30', it is text and gets no note. These rows carry no server error, because the run stops
// before the line is sent.
inline constexpr const char* kStop =
    "the run stops here: Incorrect token followed by \":\"; the lines before it will have been committed";
// For a line with nothing in it, with blanks and tabs alone, or with a comment and a lone ':'. A
// line holding just comments is a different case, see kOnlyComments.
inline constexpr const char* kEmpty = "fails: SQL Query is empty";
// For Firebird, when the '?' it counts differ from the parameters sent. "values (?)" has one and
// sends none; "values (:a) -- :b" sends two, but the second lies in a comment and the server
// counts one.
inline constexpr const char* kParameterCount = "fails: Input parameter count is less then expected";
// The singular wording; rows with two parameters spell out their own text. A $1 beside one :b adds
// nothing to the count, since it refers to the parameter already sent.
inline constexpr const char* kOneParameter =
    "warning: 1 parameter (a ':' before a name) will be sent as NULL";
// For PostgreSQL, which runs both statements, hence a warning. A ';' at the end of the line starts
// no second statement, and one inside quotes separates nothing.
inline constexpr const char* kTwoStatements =
    "warning: the line holds 2 statements; it goes to the server whole, as one";
// The same kind of line on Firebird is an error. It stands alone even when the line has a
// parameter, as in "select :a ...; select 2 ...". The ';' inside an EXECUTE BLOCK or procedure
// body do not count.
inline constexpr const char* kFirebirdTwoStatements =
    "fails: the line holds 2 statements; Firebird takes it as one, where ';' is a syntax error (\"Token "
    "unknown\")";
// Firebird only: the same "-- only a comment" gets no note on PostgreSQL. A ':a' inside the
// comment brings no parameter warning either.
inline constexpr const char* kOnlyComments =
    "fails: the line holds only comments, which Firebird takes for no statement (\"Unexpected end of "
    "command\")";
// Takes the place of kTwoStatements once a parameter goes with the line, as in "select :a; select
// 2": PostgreSQL accepts several statements in a plain query but not in a prepared one.
inline constexpr const char* kSeveralWithParameters =
    "fails: SQL Error: ERROR:  cannot insert multiple commands into a prepared statement";
// A doubled colon is sent as one, so '1'::int arrives as '1':int. Where a single ':' is valid
// there is no note: [2::3] arrives as the slice [2:3], and "::=" as ":=". Four colons arrive as
// "::", a working cast. When the line also has a parameter, this note comes without the parameter
// warning.
inline constexpr const char* kColon =
    "fails: \"::\" goes to the server as ':', which PostgreSQL takes for a syntax error (\"syntax error at "
    "or near \":\"\"); write a cast as CAST(x AS type)";
// Inside a PSQL body the halved colon is right: "into ::n" arrives as "into :n", which names a
// variable, so that row expects no note.
inline constexpr const char* kFirebirdColon =
    "fails: \"::\" goes to the server as ':', which Firebird takes for a syntax error outside a PSQL body "
    "(\"Token unknown\"); write a cast as CAST(x AS type)";
// DELETE has a constant; the UPDATE and INSERT rows spell out the same sentence with their own
// word. The UPDATE row has no WHERE and still gets just this note, since the statement never runs.
// A WITH placed after INSERT INTO stands before its SELECT and is accepted.
inline constexpr const char* kFirebirdWithDelete =
    "fails: Firebird takes WITH only before a SELECT, so DELETE is a syntax error there (\"Token "
    "unknown\")";
// PostgreSQL allows '$' inside a name, so a:b arrives as the single name a$1 and the parameter
// sent with it has no place in the text. After a number, [1:b] arrives as [1$1]. The two rows fail
// with different errors, a missing column and a syntax error.
inline constexpr const char* kJoinedMarker =
    "fails: the text goes with 1 parameter, which PostgreSQL does not read: a ':name' right after a name or "
    "a number is sent joined to it (a:b as a$1)";
// The WHERE has to belong to the UPDATE itself: one in a subquery, in a comment, in the string
// 'where' or in the parameter :where does not count. An UPDATE inside a WITH clause is looked at
// too.
inline constexpr const char* kUpdateEverything =
    "warning: UPDATE without WHERE changes every row of its table";
// Judged statement by statement: in "delete ... where a = 1; update ..." the DELETE has its WHERE
// and the UPDATE alone is noted. Firebird's "rows 1" limits the DELETE and also keeps the note
// away.
inline constexpr const char* kDeleteEverything =
    "warning: DELETE without WHERE changes every row of its table";
// For the bytes EF BB BF at the start of a line; inside a quoted string they are data and get no
// note. In the rows the escape \xBF ends at the i of insert. A line beginning with a letter from a
// to f would need its literal split there, because the escape would take that letter as well.
inline constexpr const char* kMark =
    "fails: the line begins with a UTF-8 byte order mark, which goes to the server as it stands (only the "
    "one a file begins with is skipped)";

// Filled by position in the table, so the order of the fields matters, and serverSays comes last
// so that rows without a server error can leave it out.
struct NoteCase {
  const char* line;
  db::Dialect dialect;
  // In the order expected: a line with two statements whose second is an UPDATE without WHERE
  // lists kTwoStatements first, then kUpdateEverything.
  std::vector<std::string> notes;  // empty: an ordinary statement
  // Where a note says the line fails: a part of the error the server gives.
  const char* serverSays = nullptr;
};

// Being inline, the function and its table exist once in the program, however many sources include
// the header.
inline const std::vector<NoteCase>& noteCases() {
  using db::Dialect;
  // Built on the first call, which the language makes safe between threads, and constant from then
  // on.
  static const std::vector<NoteCase> cases = {
      // A ':' that is no parameter stops the run; in quotes it is text.
      {"insert into notes_t (s) values (12:30)", Dialect::PostgreSQL, {kStop}},
      {"insert into notes_t (s) values (12:30)", Dialect::Firebird, {kStop}},
      {"select x from notes_t where a = : b", Dialect::PostgreSQL, {kStop}},
      {"select x from notes_t where a = :null", Dialect::PostgreSQL, {kStop}},
      {"insert into notes_t (s) values ('12:30')", Dialect::PostgreSQL, {}},
      {"insert into notes_t (s) values ('12:30')", Dialect::Firebird, {}},
      // "::" goes as ':', which neither server takes outside an array's bounds or a PSQL body; four
      // make a cast.
      {"select '1'::int", Dialect::PostgreSQL, {kColon}, "syntax error at or near \":\""},
      {"select a::integer, :b from notes_t", Dialect::PostgreSQL, {kColon}, "syntax error at or near \":\""},
      {"select '1'::int from rdb$database", Dialect::Firebird, {kFirebirdColon}, "Token unknown"},
      {"select '1'::::int, '{}'::::jsonb ? 'a'", Dialect::PostgreSQL, {}},
      {"select (array[1, 2, 3])[2::3]", Dialect::PostgreSQL, {}},
      {"select make_interval(days ::= 1)", Dialect::PostgreSQL, {}},
      {"select 1 -- a::b", Dialect::PostgreSQL, {}},
      {"select 1 from rdb$database -- a::b", Dialect::Firebird, {}},
      {"execute block as declare n integer; begin select 1 from rdb$database into ::n; end",
       Dialect::Firebird,
       {}},
      // Parameters go as NULL.
      {"select x from notes_t where a = :b and c = 1", Dialect::PostgreSQL, {kOneParameter}},
      {"insert into notes_t (a) values (:a)", Dialect::Firebird, {kOneParameter}},
      {"insert into notes_t (a, b) values (:x, :y)",
       Dialect::Firebird,
       {"warning: 2 parameters (a ':' before a name) will be sent as NULL"}},
      // The parameters a PostgreSQL server reads are its "$n" outside quotes; a marker joined to a name
      // is none.
      {"select x from notes_t where a = :b and c = $1", Dialect::PostgreSQL, {kOneParameter}},
      {"select $1",
       Dialect::PostgreSQL,
       {"fails: PostgreSQL reads a parameter $1 in the text, which goes with 0 parameters"},
       "there is no parameter $1"},
      {"select $$ $1 $$, $q$ $2 $q$", Dialect::PostgreSQL, {}},
      {"select $0002, :a, :b",
       Dialect::PostgreSQL,
       {"warning: 2 parameters (a ':' before a name) will be sent as NULL"}},
      {"select $123456789012345678901",
       Dialect::PostgreSQL,
       {"fails: PostgreSQL reads a parameter $123456789012345678901 in the text, which goes with 0 "
        "parameters"},
       "$123456789012345678901"},
      {"select a:b from notes_t", Dialect::PostgreSQL, {kJoinedMarker}, "column \"a$1\" does not exist"},
      {"select (array[1, 2, 3])[1:b] from notes_t",
       Dialect::PostgreSQL,
       {kJoinedMarker},
       "syntax error at or near \"$1\""},
      // Nothing to run.
      {"", Dialect::PostgreSQL, {kEmpty}, "SQL Query is empty"},
      {"  \t", Dialect::Firebird, {kEmpty}, "SQL Query is empty"},
      {"/* only */ :", Dialect::Firebird, {kEmpty}, "SQL Query is empty"},
      {"-- only a comment", Dialect::Firebird, {kOnlyComments}, "Unexpected end of command"},
      {"/* only */ -- comments", Dialect::Firebird, {kOnlyComments}, "Unexpected end of command"},
      {"-- :a", Dialect::Firebird, {kOnlyComments}, "Unexpected end of command"},
      {"-- only a comment", Dialect::PostgreSQL, {}},
      // The input parameters a Firebird server counts: '?' outside quotes and comments as it reads them.
      {"insert into notes_t (a) values (?)", Dialect::Firebird, {kParameterCount}, "Input parameter count"},
      {"insert into notes_t (a) values (:a) -- :b",
       Dialect::Firebird,
       {kParameterCount},
       "Input parameter count"},
      {"insert into notes_t (s) values ('?')", Dialect::Firebird, {}},
      {"insert into notes_t (a) values (1) /* ? */", Dialect::Firebird, {}},
      {"insert into notes_t (a) values (1) -- ?", Dialect::Firebird, {}},
      {"insert into notes_t (s) values (q'{it's ?}')", Dialect::Firebird, {}},
      {"set transaction read only",
       Dialect::Firebird,
       {"fails: Statement is not allowed"},
       "Statement is not allowed"},
      // Several statements on a line.
      {"insert into notes_t (a) values (1); insert into notes_t (a) values (2)",
       Dialect::PostgreSQL,
       {kTwoStatements}},
      {"insert into notes_t (a) values (1); insert into notes_t (a) values (2);",
       Dialect::Firebird,
       {kFirebirdTwoStatements},
       "Token unknown"},
      {"select :a from rdb$database; select 2 from rdb$database",
       Dialect::Firebird,
       {kFirebirdTwoStatements},
       "Token unknown"},
      {"select 1 from notes_t -- ; select 2", Dialect::Firebird, {}},
      {"select :a; select 2",
       Dialect::PostgreSQL,
       {kSeveralWithParameters},
       "cannot insert multiple commands into a prepared statement"},
      {"insert into notes_t (a) values (1);", Dialect::PostgreSQL, {}},
      {"insert into notes_t (s) values ('a;b')", Dialect::PostgreSQL, {}},
      {"execute block as begin insert into notes_t (a) values (1); insert into notes_t (a) values (2); end",
       Dialect::Firebird,
       {}},
      {"create or alter procedure notes_p as begin delete from notes_t; end", Dialect::Firebird, {}},
      // UPDATE and DELETE without a WHERE of their own.
      {"update notes_t set a = 1", Dialect::PostgreSQL, {kUpdateEverything}},
      {"update notes_t set a = 1", Dialect::Firebird, {kUpdateEverything}},
      {"UPDATE notes_t SET a = 1 WHERE b = 2", Dialect::PostgreSQL, {}},
      {"update notes_t set s = 'where'", Dialect::Firebird, {kUpdateEverything}},
      {"delete from notes_t", Dialect::PostgreSQL, {kDeleteEverything}},
      {"delete from notes_t where a = 1; update notes_t set a = 2",
       Dialect::PostgreSQL,
       {kTwoStatements, kUpdateEverything}},
      {"update notes_t set a = (select max(a) from notes_t where id > 0)",
       Dialect::PostgreSQL,
       {kUpdateEverything}},
      {"update notes_t set a = (select max(a) from notes_t where id > 0)",
       Dialect::Firebird,
       {kUpdateEverything}},
      {"delete from notes_t where id in (select id from notes_t where a = 1)", Dialect::Firebird, {}},
      {"update notes_t set a = 1 -- where id = 5", Dialect::PostgreSQL, {kUpdateEverything}},
      {"update notes_t set a = 1 -- where id = 5", Dialect::Firebird, {kUpdateEverything}},
      {"update notes_t set a = 1 /* where id = 5 */", Dialect::Firebird, {kUpdateEverything}},
      {"update notes_t set a = :where", Dialect::PostgreSQL, {kOneParameter, kUpdateEverything}},
      {"with x as (select 1 as a) delete from notes_t", Dialect::PostgreSQL, {kDeleteEverything}},
      {"with x (a) as (select 1), y as (select 2) update notes_t set a = 1",
       Dialect::PostgreSQL,
       {kUpdateEverything}},
      {"with x as (select 1 as a) delete from notes_t where a in (select a from x)", Dialect::PostgreSQL, {}},
      {"with u as (update notes_t set a = 1 returning a) select a from u",
       Dialect::PostgreSQL,
       {kUpdateEverything}},
      {"with x as (select 1 as a from rdb$database) delete from notes_t where a = 1",
       Dialect::Firebird,
       {kFirebirdWithDelete},
       "Token unknown"},
      {"with x as (select 1 as a from rdb$database) update notes_t set a = 1",
       Dialect::Firebird,
       {"fails: Firebird takes WITH only before a SELECT, so UPDATE is a syntax error there (\"Token "
        "unknown\")"},
       "Token unknown"},
      {"with x as (select 1 as a from rdb$database) insert into notes_t (a) select a from x",
       Dialect::Firebird,
       {"fails: Firebird takes WITH only before a SELECT, so INSERT is a syntax error there (\"Token "
        "unknown\")"},
       "Token unknown"},
      {"insert into notes_t (a) with x as (select 1 as a from rdb$database) select a from x",
       Dialect::Firebird,
       {}},
      {"with x as (select 1 as a from rdb$database) select a from x", Dialect::Firebird, {}},
      {"update or insert into notes_t (id, a) values (1, 2) matching (id)", Dialect::Firebird, {}},
      {"delete from notes_t rows 1", Dialect::Firebird, {}},
      // Only the first byte order mark of a file is skipped.
      {"\xEF\xBB\xBFinsert into notes_t (a) values (1)", Dialect::PostgreSQL, {kMark}, "syntax error"},
      {"\xEF\xBB\xBFinsert into notes_t (a) values (1)", Dialect::Firebird, {kMark}, "Token unknown"},
      {"insert into notes_t (s) values ('\xEF\xBB\xBF')", Dialect::Firebird, {}},
  };
  // The reference stays good until the program ends, so a caller may keep it or pointers to its
  // rows.
  return cases;
}

}  // namespace enginetest
