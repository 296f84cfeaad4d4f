#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/CompanionRow.h"
#include "db/ConnectionSettings.h"
#include "db/DbError.h"
#include "db/StatementText.h"

namespace db {

// The rows of an opened query. Destroying it closes the cursor.
class ResultSet {
 public:
  virtual ~ResultSet() = default;
  // Fetches every remaining row and returns how many rows the result has in all.
  virtual int recordCount() = 0;
  // Fetches every remaining row with its columns as text, NULL as none. Firebird reads CHAR and VARCHAR
  // columns only (cast others in the select); any other type throws DbError.
  virtual std::vector<std::vector<std::optional<std::string>>> textRows() = 0;
};

// Whether a statement's execution reports how many rows it changed. Only asked for where it matters: a
// Firebird server needs one more round trip to tell.
enum class RowCount { NotWanted, Wanted };

// One open connection to a server, as a driver provides it. Destroying it ends the connection the way
// the driver's server calls for (Firebird: commit, then detach; PostgreSQL: close) and never throws.
//
// Threads: a session and the result sets it returns are used by one thread at a time; nothing of one
// session is shared with another. Sessions on different threads may run at once: what they share is
// the process's client library, loaded once under a lock by the first connect of its protocol
// (FirebirdClient::shared(), the PostgreSQL client's alike) and then only called, as libfbclient and a
// thread-safe libpq allow from any thread for different connections.
class Session {
 public:
  virtual ~Session() = default;

  // Prepares the statement, binds every parameter as NULL, executes it once and commits it when it
  // succeeded. Returns the number of rows it inserted, updated or deleted when `rowCount` is Wanted, else
  // 0. Throws DbError with the exact message text when anything fails, ConnectionLost when the failure
  // left the connection unusable. The driver may append to the text while it sends it, so that a long
  // statement is not copied; the text is as it was when execute() returns or throws.
  virtual std::int64_t execute(StatementText& statement, RowCount rowCount) = 0;

  // execute() that inserts `row` in the statement's transaction, so that both are committed or neither
  // (CompanionRow.h); the driver chooses whether the row goes before or after the statement. A statement
  // that fails inserts no row, and its failure is as execute() gives it. When the insert fails, the
  // statement's work is undone with it and CompanionRowFailed is thrown, CompanionRowPresent when a row of
  // its key is there already (ConnectionLost when the connection broke). The statement is never executed
  // twice. A rehearsal inserts no row.
  virtual void executeWithRow(StatementText& statement, const CompanionRow& row) = 0;

  // Sending ahead. Sends the statement, with `row` when not null, without waiting for the answers to the
  // statements sent ahead before it; it runs and commits on its own, with its row, as execute() or
  // executeWithRow() would. The text is copied. Returns false and sends nothing when the statement is not
  // to go ahead, with `whyNot` saying why (empty when this connection never sends ahead): the caller then
  // reads every answer still to come and execute()s it. Before any other call of this interface, every
  // answer is read (nextAnswer()).
  virtual bool sendAhead(const StatementText& /*statement*/, const CompanionRow* /*row*/,
                         std::string& whyNot) {
    whyNot.clear();
    return false;
  }
  // Whether as much is in flight as may be (a bounded number of statements and bytes): nextAnswer()
  // before the next sendAhead().
  virtual bool aheadFull() const noexcept { return false; }
  // The answer to the oldest statement sent ahead and not yet answered: returns when it succeeded, and
  // throws what execute() or executeWithRow() would have thrown for it. After ConnectionLost no more
  // answers come: the statements sent after it are in doubt.
  virtual void nextAnswer() {}
  // How this connection sends its lines, for a verbose report; empty when the driver has nothing to say.
  virtual std::string sendingDescription() const { return {}; }

  // Sends a select and reads its column descriptions; nothing is committed. Throws as execute() does.
  virtual std::unique_ptr<ResultSet> open(const StatementText& statement) = 0;

  // Executes the statement in a transaction of its own on this connection, which is never committed:
  // the locks the statement took stay held until releaseHeld() or the end of the connection, however
  // that comes, and what it wrote is rolled back then. A row another transaction holds fails at once
  // (no wait). Throws as execute() does; a failed statement leaves nothing held. A driver without such
  // a transaction throws DbError. A rehearsal holds nothing: it throws DbError.
  virtual void executeHeld(const StatementText& statement) {
    throw DbError("This connection cannot hold a statement's locks: " + statement.sql);
  }
  // Rolls back what executeHeld() holds; nothing when nothing is held. Never throws.
  virtual void releaseHeld() noexcept {}

  // Whether the server still answers on this connection: one round trip, nothing changed. Never throws.
  virtual bool alive() noexcept = 0;

  // How the link to the server is protected, in a few words for a verbose report (PostgreSQL: the SSL
  // mode in force and whether the link is encrypted); empty when the driver has nothing to say.
  virtual std::string linkDescription() const { return {}; }

  // The client library the connection goes through, as ClientLibrary::description() gives it.
  virtual std::string clientLibrary() const = 0;
};

// The drivers, one per protocol. Each loads its client library on first use (see ClientLibrary.h) and
// throws DbError when the library cannot be loaded or the server refuses the connection.
std::unique_ptr<Session> connectFirebird(const ConnectionSettings& settings);
std::unique_ptr<Session> connectPostgreSql(const ConnectionSettings& settings);

}  // namespace db
