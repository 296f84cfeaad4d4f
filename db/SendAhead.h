#pragma once

// Which PostgreSQL statement lines may be sent ahead in libpq's pipeline: sent without waiting for the
// answers to the lines before them, each line (with its journal row) in its own read-committed
// transaction, ended by its own sync. Decided from the line's text alone; a line whose outcome could
// differ from the one it has when sent alone waits for the answers before it instead.

#include <string_view>

namespace db {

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
};

// The verdict for one line's statement text, as it goes to the server (parameters already "$n").
SendAhead sendAhead(std::string_view sql);

// Why a line was not sent ahead, for a verbose report: "it holds several statements", ...; empty for Yes.
std::string_view sendAheadReason(SendAhead verdict);

}  // namespace db
