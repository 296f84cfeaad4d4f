#pragma once

// What the PostgreSQL driver decides from texts alone: a statement line's, a command tag's and the
// connection parameters'. No server and no client library is needed for any of it.
//
// How a line is sent and committed (linePath()), and its round trips when it succeeds; a failure takes
// one more, to roll back and begin anew. Every line that succeeds is followed by COMMIT and a BEGIN of
// its own, so nothing the line set for its transaction outlives it.
//
//   path             taken when                                         round trips
//   Rehearsed        a rehearsal, any line                              3: savepoint, line, release it
//   SentAhead        sending ahead; a line of the SendAhead verdict     none of its own: sent behind the
//                    Yes, with or without a row                            lines before it, answered in turn
//   GluedWithCommit  no row; one statement, no COPY, no parameters      1: line, COMMIT, BEGIN as one
//                                                                          simple query
//   Pipelined        one statement, no COPY; libpq 14+; parameters,     1: line, COMMIT, BEGIN and the
//                    or a row                                              row's insert in one pipeline
//   Alone            anything else                                      2: line; COMMIT and BEGIN (3
//                                                                          with the row first)
//
// A journal row's insert is a statement of its own, placed by rowPlace(), so the line's message is the
// line's own. A glued line the server cannot parse as it stands is sent once more the Alone way for its
// own message (a text that does not parse runs nothing).

#include <initializer_list>
#include <string>
#include <string_view>

#include "db/CompanionRow.h"
#include "db/StatementText.h"

namespace db {

// Whether the text holds "copy" in any case anywhere, so that it may be a COPY statement.
bool containsCopy(std::string_view sql);

// Whether a line is one statement: no ';' but a trailing one, with blanks after it. A ';' inside a
// quoted text counts too, which only costs such a line the slower way.
bool singleStatement(std::string_view sql);

// Whether the commit may follow the statement in the same round trip: one statement (so the results
// before the commit's are the line's one, and the extended protocol takes no more), and nothing that may
// be a COPY (its data stream would swallow the commit).
bool chainable(const StatementText& statement);

// Which lines may be sent ahead in libpq's pipeline (the SentAhead path): sent without waiting for the
// answers to the lines before them, each line (with its journal row) in its own read-committed
// transaction ended by its own sync. A line whose outcome could differ from the one it has when sent
// alone waits for the answers before it instead, and goes by its own path.
enum class SendAhead {
  Yes,
  // More than one statement: the extended protocol takes one.
  SeveralStatements,
  // COPY: its data stream would take the lines after it.
  Copy,
  // The line begins, ends or marks a transaction itself, or sets what only its own transaction has
  // (BEGIN, COMMIT, SAVEPOINT, SET TRANSACTION, SET LOCAL, LOCK, DECLARE, ...), or runs code that may
  // (DO, CALL).
  TransactionControl,
  // What refuses to run inside a transaction block (VACUUM, CREATE DATABASE, ... CONCURRENTLY, ALTER
  // SYSTEM, DISCARD ALL, ...): it goes alone in the connection's transaction, where it fails as ever.
  OutsideTransactionBlock,
  // The text leaves a quote, a dollar quote or a comment open, or reads differently with and without
  // backslash escapes in its strings: what it holds is not known for sure.
  Unclassified,
  // Longer than a long statement: its error text is built while libpq's verbosity is terse for it alone.
  Long,
  // A "$1" in a text without parameters: the simple protocol refuses it as no parameter, the extended
  // one as a parameter not bound.
  Markers,
};

// The verdict for one line's statement text, as it goes to the server (parameters already "$n"). A long
// one (longStatement()) is Long.
SendAhead sendAhead(std::string_view sql);

// The verdict for a statement as the driver has it: sendAhead() of its text, or Markers for a text
// without parameters holding '$' and a digit anywhere.
SendAhead sendAhead(const StatementText& statement);

// Why a line was not sent ahead, for a verbose report: "it holds several statements", ...; empty for Yes.
std::string_view sendAheadReason(SendAhead verdict);

// Whether a statement text is long enough for its error text to be built by the driver rather than by
// libpq: for the cursor display of a position in the statement, libpq takes ten times the text's size
// in memory. The driver sends a long statement with libpq's verbosity set to terse, so that libpq builds
// no such display, and builds the default text from the result's fields (PostgreSqlErrorText.h).
bool longStatement(std::string_view sql) noexcept;

// The ways of sending a line and committing it: the table at the head of this file.
enum class LinePath { Rehearsed, SentAhead, GluedWithCommit, Pipelined, Alone };

// What a connection is for and can do: a rehearsal's, whether the client library has pipeline mode (14
// and later), and whether lines are sent ahead (pipeline mode and the setting on, not a rehearsal).
struct SessionAbilities {
  bool rehearsal = false;
  bool pipelines = false;
  bool sendsAhead = false;
};

// The path of a line, with its journal row or none.
LinePath linePath(const StatementText& statement, const CompanionRow* row, const SessionAbilities& session);

// Where a line's journal row goes among the line's statements.
enum class RowPlace {
  // First in the line's transaction: a row that cannot go in leaves the line unrun, and a line that then
  // makes its transaction read-only (SET TRANSACTION, set_config() in any statement) cannot keep it out.
  BeforeLine,
  // Right after the line's commit, in a transaction of its own: a line that begins with BEGIN, START,
  // SET TRANSACTION or SET of a transaction_ setting, which must come first in its transaction and does
  // no work of its own, and one that begins with ROLLBACK or ABORT, which would undo a row before it.
  AfterCommit,
};

// The place of a line's journal row, from the line's first words (after blanks and comments, in any
// case).
RowPlace rowPlace(std::string_view sql);

// Whether a command tag ("INSERT 0 1", "SET") names one of the commands: its first word.
bool commandIsOneOf(std::string_view commandTag, std::initializer_list<std::string_view> commands);

// A string constant of any bytes but NUL, whatever standard_conforming_strings says: E'...' with a
// backslash before ' and \.
std::string stringLiteral(std::string_view text);

// A connection string for PQconnectdb, which older libraries have instead of PQconnectdbParams: every
// value single-quoted with a backslash before ' and \, so that any byte reaches the server as it is.
// An empty value is left out, as PQconnectdbParams takes an empty value as unset. Both arrays end with
// a null pointer.
std::string connectionString(const char* const* keywords, const char* const* values);

}  // namespace db
