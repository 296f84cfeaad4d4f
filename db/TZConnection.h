#pragma once

#include <memory>
#include <string>

#include "db/ConnectionSettings.h"
#include "db/Dialect.h"

namespace db {

class Session;

// A connection component: settings written as properties, then Connect(). Once connected it stays
// connected; Connect() with unchanged settings does nothing, with changed settings it ends the old
// connection as destruction would and opens a new one. A failed Connect() leaves nothing open.
class TZConnection {
 public:
  TZConnection();
  ~TZConnection();  // Firebird: commits and detaches; PostgreSQL: closes. Never throws.
  TZConnection(const TZConnection&) = delete;
  TZConnection& operator=(const TZConnection&) = delete;

  std::string Protocol;
  std::string Database;
  std::string HostName;
  int Port = 0;
  std::string User;
  std::string Password;
  TZTransactIsolationLevel TransactIsolationLevel = tiNone;
  // Only on is supported: the drivers commit every statement that succeeds.
  bool AutoCommit = true;

  // Throws DbError on any failure: unknown protocol, AutoCommit off, client library missing, server
  // refused.
  void Connect();
  bool Connected() const noexcept;

  // The dialect of the protocol as now written; statement texts are checked with it.
  Dialect dialect() const noexcept;

  // The open connection; Connect() first. For TZQuery.
  Session& session();

 private:
  ConnectionSettings settings() const;

  std::unique_ptr<Session> session_;
  ConnectionSettings connectedWith_;
};

}  // namespace db
