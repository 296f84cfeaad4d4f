#pragma once

#include <memory>
#include <string>

#include "db/ConnectionSettings.h"
#include "db/StatementText.h"

namespace db {

// The rows of an opened query. Destroying it closes the cursor.
class ResultSet {
 public:
  virtual ~ResultSet() = default;
  // Fetches every remaining row and returns how many rows the result has in all.
  virtual int recordCount() = 0;
};

// One open connection to a server, as a driver provides it. Destroying it ends the connection the way
// the driver's server calls for (Firebird: commit, then detach; PostgreSQL: close) and never throws.
class Session {
 public:
  virtual ~Session() = default;

  // Prepares the statement, binds every parameter as NULL, executes it once and commits it when it
  // succeeded. Throws DbError with the exact message text when anything fails.
  virtual void execute(const StatementText& statement) = 0;

  // Sends a select and reads its column descriptions; nothing is committed.
  virtual std::unique_ptr<ResultSet> open(const StatementText& statement) = 0;
};

// The drivers, one per protocol. Each loads its client library on first use (see ClientLibrary.h) and
// throws DbError when the library cannot be loaded or the server refuses the connection.
std::unique_ptr<Session> connectFirebird(const ConnectionSettings& settings);
std::unique_ptr<Session> connectPostgreSql(const ConnectionSettings& settings);

}  // namespace db
