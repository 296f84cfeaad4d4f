#pragma once

#include <string>
#include <string_view>

#include "db/TZConnection.h"

namespace engine {

// The fixed parts of the three connection profiles. The local attach names are folder and file name
// joined as they stand; the Firebird client takes host and server-side path from them.
inline constexpr std::string_view kLocalProductFolder = "127.0.0.1:C:\\inetpub\\wwwroot\\kru_local\\banco\\";
inline constexpr std::string_view kLocalProductFile = "KRUWEB_PADRAO.DAT";
inline constexpr std::string_view kLocalPelFolder = "127.0.0.1:C:\\inetpub\\wwwroot\\pel_local\\banco\\";
inline constexpr std::string_view kLocalPelFile = "PELLOCAL.DAT";
inline constexpr int kLocalPort = 3050;
inline constexpr std::string_view kLocalUser = "SYSDBA";

inline constexpr std::string_view kStateDatabasePrefix = "pop";
inline constexpr int kStatePort = 5432;
inline constexpr std::string_view kStateUser = "kruweb";
// The schema the state-level database keeps the product's tables in.
inline constexpr std::string_view kStateSchemaPrefix = "dbkru.";

// The state's database code: the characters at positions 6 and 7 (counting from 1) of the state choice's
// shown text, fewer when the text ends sooner, empty when it is shorter than 6 characters.
std::string stateCode(std::string_view shownText);

// The server address as the state-level connection's host: bytes 0..32 trimmed at both ends, so an
// address of blanks only leaves the client library's default host.
std::string serverHost(std::string_view serverAddress);

// Write a profile into a connection, field by field: database, protocol, port, user, password. The local
// profiles also empty the host and the SSL settings, which a state-level attempt may have written into
// ZConnection1.
void applyLocalProductProfile(db::TZConnection& connection, const std::string& localPassword);
void applyLocalPelProfile(db::TZConnection& connection, const std::string& localPassword);
void applyStateProfile(db::TZConnection& connection, std::string_view stateText,
                       std::string_view serverAddress, const std::string& statePassword);

}  // namespace engine
