/*
 * Fills a connection's settings for the local Firebird databases or the state-level PostgreSQL
 * one. These functions only write properties; the values take effect at the connection's next
 * Connect(). The two local profiles differ only in folder and file and share one helper, while the
 * state-level one derives its database name from the state choice's text.
 */
#include "engine/ConnectionProfiles.h"

#include "db/Dialect.h"
#include "platform/Blanks.h"

namespace engine {

namespace {

constexpr std::size_t kStateCodePosition = 6;  // counting from 1
constexpr std::size_t kStateCodeLength = 2;

void applyLocalProfile(db::TZConnection& connection, std::string_view folder, std::string_view file,
                       const std::string& localPassword) {
  connection.Database = std::string(folder) + std::string(file);
  connection.Protocol = std::string(db::kFirebirdProtocol);
  connection.Port = kLocalPort;
  connection.User = std::string(kLocalUser);
  connection.Password = localPassword;
  connection.HostName.clear();
}

}  // namespace

std::string stateCode(std::string_view shownText) {
  // Without this test substr() would throw for a text of fewer than 5 characters.
  if (shownText.size() < kStateCodePosition) {
    return {};
  }
  // "ABCDEFG" gives "FG" and "ABCDEF" only "F", as substr() stops at the end of the text.
  return std::string(shownText.substr(kStateCodePosition - 1, kStateCodeLength));
}

std::string serverHost(std::string_view serverAddress) {
  return std::string(platform::trimmed(serverAddress));
}

void applyLocalProductProfile(db::TZConnection& connection, const std::string& localPassword) {
  applyLocalProfile(connection, kLocalProductFolder, kLocalProductFile, localPassword);
}

void applyLocalPelProfile(db::TZConnection& connection, const std::string& localPassword) {
  applyLocalProfile(connection, kLocalPelFolder, kLocalPelFile, localPassword);
}

void applyStateProfile(db::TZConnection& connection, std::string_view stateText,
                       std::string_view serverAddress, const std::string& statePassword) {
  // A text too short for a code leaves the bare prefix "pop" as the database name.
  connection.Database = std::string(kStateDatabasePrefix) + stateCode(stateText);
  connection.Protocol = std::string(db::kPostgreSqlProtocol);
  connection.Port = kStatePort;
  connection.User = std::string(kStateUser);
  connection.Password = statePassword;
  connection.HostName = serverHost(serverAddress);
}

}  // namespace engine
