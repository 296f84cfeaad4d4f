#pragma once

// What the PostgreSQL driver decides from texts alone: a statement line's, a command tag's and the
// connection parameters'. No server and no client library is needed for any of it.
//
// How a line is sent and committed (linePath()), and its round trips when it succeeds; a failure takes
// one more, to roll back and begin anew:
//
//   path             taken when                                         round trips
//   Rehearsed        a rehearsal, any line                              3: savepoint, line, release it
//   SentAhead        sending ahead; a line of the SendAhead verdict     none of its own: sent behind the
//                    Yes, with or without a row                            lines before it, answered in turn
//   GluedWithCommit  no row; one statement, no COPY, no parameters;     1: line and COMMIT AND CHAIN as
//                    server 12+                                            one simple query
//   GluedWithRow     as GluedWithCommit, with a row of plain values     1: line, row's insert and
//                    and a line not of only comments                       COMMIT AND CHAIN, one query
//   Pipelined        one statement, no COPY; server 12+, libpq 14+;     1: line, row's insert (prepared
//                    parameters, or a row not glued                        once), COMMIT AND CHAIN
//   Alone            no row; anything else                              2: line; COMMIT and BEGIN
//   AloneThenRow     a row; anything else                               2: line; row, COMMIT and BEGIN
//
// A glued line the server cannot parse as it stands is sent once more the Alone or AloneThenRow way, for
// its own message (a text that does not parse runs nothing).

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

// Whether a text holds nothing for the server to run: blanks, ';', "--" comments and "/* */" comments,
// nested as PostgreSQL reads them. A comment left open counts as nothing too.
bool holdsNoStatement(std::string_view sql);

// Whether a value may stand between single quotes as it is, in a text that follows a line the server has
// not yet read: only letters, digits, '_' and '.', none of which can end or open a quote, a comment or a
// dollar quote the line may have left open.
bool plainValue(std::string_view value);

// Whether the COMMIT AND CHAIN may follow the statement in the same round trip: one statement (so the
// results before the commit's are the line's one, and the extended protocol takes no more), and
// nothing that may be a COPY (its data stream would swallow the commit).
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
  // The line takes away prepared statements (DEALLOCATE), which the lines sent after it may go with.
  SessionState,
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
enum class LinePath { Rehearsed, SentAhead, GluedWithCommit, GluedWithRow, Pipelined, Alone, AloneThenRow };

// What a connection can do and is for: a rehearsal's, whether the server has COMMIT AND CHAIN (12 and
// later), whether the client library has pipeline mode (14 and later), and whether lines are sent ahead
// (pipeline mode and the setting on, not a rehearsal).
struct SessionAbilities {
  bool rehearsal = false;
  bool chains = false;
  bool pipelines = false;
  bool sendsAhead = false;
};

// The path of a line, with its journal row or none.
LinePath linePath(const StatementText& statement, const CompanionRow* row, const SessionAbilities& session);

// Whether a command tag ("INSERT 0 1", "SET") names one of the commands: its first word.
bool commandIsOneOf(std::string_view commandTag, std::initializer_list<std::string_view> commands);

// COMMIT AND CHAIN begins the next transaction with the characteristics of the one it commits, and a
// line may have changed them: SET TRANSACTION, BEGIN or START TRANSACTION with modes, or a function
// that sets transaction_read_only (in a SELECT, DO or CALL). Only statements of these command tags
// leave the characteristics alone; after any other the chained transaction is replaced.
bool keepsTransactionCharacteristics(std::string_view commandTag);

// A string constant of any bytes but NUL, whatever standard_conforming_strings says: E'...' with a
// backslash before ' and \.
std::string stringLiteral(std::string_view text);

// A connection string for PQconnectdb, which older libraries have instead of PQconnectdbParams: every
// value single-quoted with a backslash before ' and \, so that any byte reaches the server as it is.
// An empty value is left out, as PQconnectdbParams takes an empty value as unset. Both arrays end with
// a null pointer.
std::string connectionString(const char* const* keywords, const char* const* values);

}  // namespace db
