#pragma once

#include <memory>

#include "db/ConnectionSettings.h"
#include "db/Dialect.h"

namespace db {

class Session;

// A connection component: settings written as properties, then Connect(). Once connected it stays
// connected; Connect() with unchanged settings keeps the connection while the server still answers on
// it, and with changed settings, or when it no longer answers, ends it as destruction would and opens a
// new one. A failed Connect() leaves nothing open.
// The settings are its public properties (Protocol, Database, HostName, Port, User, Password,
// TransactIsolationLevel, AutoCommit).
//
// Threads: a connection and the queries on it are used by one thread at a time, the one that connects
// them for a run; another thread may take them over only once the first is done with them (the engine
// thread makes and destroys them all). Connections on different threads share only the client library
// (Session.h).
class TZConnection : public ConnectionSettings {
 public:
  TZConnection();
  ~TZConnection();  // Firebird: commits and detaches; PostgreSQL: closes. Never throws.
  TZConnection(const TZConnection&) = delete;
  TZConnection& operator=(const TZConnection&) = delete;

  // Throws DbError on any failure: unknown protocol, AutoCommit off, client library missing, server
  // refused.
  void Connect();
  // Ends the connection as destruction would; the next Connect() opens a new one.
  void Disconnect() noexcept;
  bool Connected() const noexcept;

  // The dialect of the protocol as now written; statement texts are checked with it.
  Dialect dialect() const noexcept;

  // The open connection's Session::linkDescription() and Session::clientLibrary(); empty when not
  // connected.
  std::string linkDescription() const;
  std::string clientLibrary() const;

  // The open connection; Connect() first. For TZQuery.
  Session& session();

 private:
  std::unique_ptr<Session> session_;
  ConnectionSettings connectedWith_;
};

}  // namespace db
