#pragma once

// The texts of the PostgreSQL driver's failures, as libpq's default verbosity writes a server's error,
// and the exception each is thrown as. Only the driver's own sources include this header: it brings in
// libpq-fe.h.

#include <string>
#include <string_view>

#include "db/PostgreSqlClient.h"

namespace db {

// The server's message for a failed result, with "SQL Error: " before it; the connection's when there is
// no result at all. `sql` is the text of the query the result answers: for a long one, the message is
// cursorMessage()'s.
std::string sqlErrorText(const PostgreSqlClient& pq, const PGconn* connection, const PGresult* result,
                         std::string_view sql = {});

// The message that libpq's default verbosity writes for a server error (severity, primary text, the
// cursor display of a position in `sql` or in the internal query, DETAIL, HINT, QUERY, CONTEXT lines),
// taking memory only of the size of the message; `sql` is the query text the error's position counts
// in, `encoding` the connection's client encoding. Texts in English, as libpq writes them without a
// translation.
std::string cursorMessage(const PostgreSqlClient& pq, const PGresult* result, std::string_view sql,
                          int encoding);

// Throws the failure's text: as ConnectionLost when libpq has given the connection up (the server ended
// it, or it broke), so that nothing more is sent on it.
[[noreturn]] void raise(const PostgreSqlClient& pq, const PGconn* connection, std::string text);

}  // namespace db
