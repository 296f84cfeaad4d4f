#pragma once

#include <string_view>

namespace db {

// The SQL dialect a connection's protocol speaks; it decides how statement texts are tokenized.
enum class Dialect { Firebird, PostgreSQL };

inline constexpr std::string_view kFirebirdProtocol = "firebird-2.0";
inline constexpr std::string_view kPostgreSqlProtocol = "postgresql-8";

}  // namespace db
