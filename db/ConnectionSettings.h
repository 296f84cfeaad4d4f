#pragma once

#include <string>

namespace db {

enum TZTransactIsolationLevel { tiNone, tiReadCommitted };

// Everything a driver needs to open a connection; compared to tell a changed profile from the same one.
struct ConnectionSettings {
  std::string Protocol;
  std::string Database;
  std::string HostName;
  int Port = 0;
  std::string User;
  std::string Password;
  // PostgreSQL only: libpq's sslmode and sslrootcert; empty passes nothing, leaving libpq's default and
  // its PGSSLMODE / PGSSLROOTCERT environment.
  std::string SslMode;
  std::string SslRootCert;
  TZTransactIsolationLevel TransactIsolationLevel = tiNone;
  // Only on is supported: the drivers commit every statement that succeeds.
  bool AutoCommit = true;
  // A rehearsal: nothing is committed. The connection's work is one transaction that ending the
  // connection rolls back; each statement that fails is undone alone, so the next one goes on. A
  // statement that would end the transaction or leave it is refused.
  bool Rehearsal = false;
  // PostgreSQL only: lines may be sent ahead of the answers to those before them where the client library
  // has pipeline mode (Session::sendAhead()); not in a rehearsal. On unless the settings say otherwise.
  bool Pipeline = true;

  bool operator==(const ConnectionSettings&) const = default;
};

}  // namespace db
