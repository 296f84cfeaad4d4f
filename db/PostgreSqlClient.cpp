/*
 * Loads libpq once per process, opens connections through it and describes their link. The client
 * from shared() supplies the function pointers the other two functions call; the optional ones may
 * be null and are tested before use.
 */
#include "db/PostgreSqlClient.h"

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "db/PostgreSqlTextRules.h"

namespace db {

std::shared_ptr<const PostgreSqlClient> PostgreSqlClient::shared() {
  // Connections on several threads take turns here.
  static std::mutex loading;
  const std::lock_guard lock(loading);
  static std::shared_ptr<const PostgreSqlClient> loaded;
  if (!loaded) {
    loaded = loadFirstUsable<PostgreSqlClient>(postgreSqlClientNames());
  }
  // The copy is made while the lock is still held, so no thread reads `loaded` during its
  // assignment.
  return loaded;
}

Connection openConnection(const PostgreSqlClient& pq, const ConnectionSettings& settings) {
  // Port 0 is the component's unset value: libpq then uses its default.
  const std::string port = settings.Port == 0 ? std::string() : std::to_string(settings.Port);
  // Keyword and value arrays, never a connection string, so any byte of any value reaches the server.
  // An empty host means libpq's default (the local socket).
  std::vector<const char*> keywords = {"host", "port", "dbname", "user", "password"};
  // Only pointers are stored, so `settings` and `port` must stay unchanged until the connect call
  // returns.
  std::vector<const char*> values = {settings.HostName.c_str(), port.c_str(), settings.Database.c_str(),
                                     settings.User.c_str(), settings.Password.c_str()};
  if (!settings.SslMode.empty()) {
    keywords.push_back("sslmode");
    values.push_back(settings.SslMode.c_str());
  }
  if (!settings.SslRootCert.empty()) {
    keywords.push_back("sslrootcert");
    values.push_back(settings.SslRootCert.c_str());
  }
  // A null keyword ends the list for libpq, so it must follow the optional pairs.
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The 0 makes libpq take dbname literally, even with an = sign in it. The closer holds only a
  // function pointer, so the client must outlive the connection.
  return Connection(pq.connectdbParams != nullptr
                        ? pq.connectdbParams(keywords.data(), values.data(), 0)
                        : pq.connectdb(connectionString(keywords.data(), values.data()).c_str()),
                    ConnectionCloser{pq.finish});
}

std::string linkDescription(const PostgreSqlClient& pq, PGconn* connection) {
  std::string text;
  // Both are needed: the option array is the caller's to release, through libpq's own function.
  if (pq.conninfo != nullptr && pq.conninfoFree != nullptr) {
    PQconninfoOption* options = pq.conninfo(connection);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
      if (std::string_view(option->keyword) == "sslmode" && option->val != nullptr) {
        text = "sslmode " + std::string(option->val);
      }
    }
    pq.conninfoFree(options);
  }
  if (pq.sslInUse != nullptr) {
    text += text.empty() ? "" : ", ";
    if (pq.sslInUse(connection) == 1) {
      const char* protocol = pq.sslAttribute != nullptr ? pq.sslAttribute(connection, "protocol") : nullptr;
      text += protocol != nullptr ? "encrypted (" + std::string(protocol) + ")" : "encrypted";
    } else {
      text += "not encrypted";
    }
  }
  return text;
}

}  // namespace db
