#include "db/PostgreSqlClient.h"

#include <mutex>
#include <utility>

#include "db/DbError.h"
#include "db/PostgreSqlTextRules.h"
#include "platform/Blanks.h"

namespace db {

std::shared_ptr<const PostgreSqlClient> PostgreSqlClient::shared() {
  // Connections on several threads take turns here.
  static std::mutex loading;
  const std::lock_guard lock(loading);
  static std::shared_ptr<const PostgreSqlClient> loaded;
  if (!loaded) {
    loaded = loadFirstUsable<PostgreSqlClient>(postgreSqlClientNames());
  }
  return loaded;
}

Connection openConnection(const PostgreSqlClient& pq, const ConnectionSettings& settings) {
  // Port 0 is the component's unset value: libpq then uses its default.
  const std::string port = settings.Port == 0 ? std::string() : std::to_string(settings.Port);
  // Keyword and value arrays, never a connection string, so any byte of any value reaches the server.
  // An empty host means libpq's default (the local socket).
  const char* const keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* const values[] = {settings.HostName.c_str(), port.c_str(),
                                settings.Database.c_str(), settings.User.c_str(),
                                settings.Password.c_str(), nullptr};
  return Connection(pq.connectdbParams != nullptr ? pq.connectdbParams(keywords, values, 0)
                                                  : pq.connectdb(connectionString(keywords, values).c_str()),
                    ConnectionCloser{pq.finish});
}

std::string sqlErrorText(const PostgreSqlClient& pq, const PGconn* connection, const PGresult* result) {
  const char* message = result != nullptr ? pq.resultErrorMessage(result) : pq.errorMessage(connection);
  return "SQL Error: " + std::string(::platform::trimmed(message));
}

void raise(const PostgreSqlClient& pq, const PGconn* connection, std::string text) {
  if (pq.status(connection) == CONNECTION_BAD) {
    throw ConnectionLost(std::move(text));
  }
  throw DbError(std::move(text));
}

}  // namespace db
