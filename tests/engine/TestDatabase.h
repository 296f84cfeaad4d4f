#pragma once

#include <unistd.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "db/Dialect.h"
#include "db/TZConnection.h"
#include "db/TZQuery.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPasswords.h"

namespace enginetest {

// The attach names of the local databases, as the test servers know them.
inline const std::string kProductAttachName =
    "127.0.0.1:C:\\inetpub\\wwwroot\\kru_local\\banco\\KRUWEB_PADRAO.DAT";
inline const std::string kPelAttachName = "127.0.0.1:C:\\inetpub\\wwwroot\\pel_local\\banco\\PELLOCAL.DAT";

// A name no other test process uses at the same time.
inline std::string uniqueName(const std::string& prefix) {
  return prefix + "_" + std::to_string(::getpid());
}

// libpq falls back to these when a value is empty; the tests mean only what the engine passes.
inline void clearPostgreSqlEnvironment() {
  for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD",
                           "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE", "PGSSLMODE", "PGOPTIONS"}) {
    testsupport::setEnvironmentVariable(name, std::nullopt);
  }
}

// A connection of the test's own, beside the engine's, to prepare tables and to look at what a run
// committed. It reads committed data only.
class TestDatabase {
 public:
  enum class Server { Firebird, PostgreSql };

  // For Firebird the attach name, for PostgreSQL the database name. The password is the one the test
  // servers were set up with unless one is given.
  TestDatabase(Server server, const std::string& database,
               const std::optional<std::string>& password = std::nullopt)
      : query_(connection_) {
    connection_.Database = database;
    if (server == Server::Firebird) {
      connection_.Protocol = std::string(db::kFirebirdProtocol);
      connection_.Port = 3050;
      connection_.User = "SYSDBA";
      connection_.Password = password.value_or(testsupport::localPassword());
    } else {
      connection_.Protocol = std::string(db::kPostgreSqlProtocol);
      connection_.Port = 5432;
      connection_.User = "kruweb";
      connection_.Password = password.value_or(testsupport::statePassword());
    }
    connection_.TransactIsolationLevel = db::tiReadCommitted;
    connection_.Connect();
  }

  // Runs one statement and commits it; throws on failure.
  void exec(const std::string& sql) {
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(sql);
    query_.ExecSQL();
  }

  // Runs exec and ignores a failure: for dropping what may not be there.
  void tryExec(const std::string& sql) noexcept {
    try {
      exec(sql);
    } catch (const std::exception&) {
      // Nothing to drop.
    }
  }

  // The rows the select returns, each its columns as text joined by '|', NULL as "NULL".
  std::vector<std::string> rows(const std::string& select) {
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(select);
    query_.Open();
    std::vector<std::string> texts;
    for (const auto& row : query_.RowsAsText()) {
      std::string text;
      for (const auto& column : row) {
        text += (text.empty() ? "" : "|") + column.value_or("NULL");
      }
      texts.push_back(std::move(text));
    }
    query_.Close();
    return texts;
  }

  // The number of rows the select returns.
  int count(const std::string& select) {
    query_.Close();
    query_.ClearSQL();
    query_.SetSQL(select);
    query_.Open();
    const int rows = query_.RecordCount();
    query_.Close();
    return rows;
  }

  // The connection itself, for what a query cannot do (holding a transaction open).
  db::TZConnection& connection() { return connection_; }

 private:
  db::TZConnection connection_;
  db::TZQuery query_;
};

}  // namespace enginetest
