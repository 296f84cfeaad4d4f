#pragma once

// What the Firebird driver decides from bytes alone: the attach and transaction parameter blocks it
// sends, the information answers and status vectors it reads. No server and no client library is
// needed for any of it; only the client's header, for the codes. Only the driver's own sources and
// their tests include this header: it brings in ibase.h.

#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ConnectionSettings.h"

namespace db {

// The name the client library attaches by: the database alone without a host, else
// "host:database" or "host/port:database".
std::string attachName(const ConnectionSettings& settings);

// The attach parameters: user name and password, nothing else, as long as every text of the attach
// (the attach name, user, password and `program`, the program's own path in UTF-8, empty when unknown)
// is ASCII. The client library otherwise converts them, and the program's path that it sends along,
// from the character set of the C locale (Linux) or the ANSI code page (Windows), which fails or
// changes the bytes of a UTF-8 text; then the parameters say they are UTF-8 already and name the
// program themselves. Version 1 clumplets carry a one-byte length; a longer value needs the wide
// clumplets of version 2, whose length takes four bytes, least significant first. Throws DbError when
// the block is longer than the client library can take.
std::string attachParameters(const std::string& name, const std::string& user, const std::string& password,
                             const std::string& program);

// The transaction parameters: read committed, record version, no wait; empty for the client library's
// default transaction.
std::string transactionParameters(TZTransactIsolationLevel level);

// A number the client library sends least significant byte first.
std::int64_t littleEndian(std::string_view bytes);

// The number an information answer gives for `item`: the item, a two-byte length and the value (at
// most four bytes of it count); 0 when the answer is not about that item.
int infoNumber(std::string_view answer, char item);

// The rows a statement inserted, updated and deleted, from the answer to isc_info_sql_records: after
// that item and its length, for each counter its item, a two-byte length and the count. Other counters
// (selected rows) do not count; a counter whose length runs past the answer ends the reading.
std::int64_t changedRows(std::string_view answer);

// The statement kinds (isc_info_sql_stmt_*) the component runs; any other (a SET TRANSACTION, a
// GET SEGMENT) is refused as "Statement is not allowed".
bool allowedStatementKind(int kind) noexcept;
// The kinds that end the transaction or work on it: COMMIT, ROLLBACK and SAVEPOINT, which a rehearsal
// refuses.
bool endsTransaction(int kind) noexcept;
// The kinds whose execution opens a cursor.
bool opensCursor(int kind) noexcept;

// True when a status vector reports an error.
inline bool failed(const ISC_STATUS* status) noexcept {
  return status[0] == 1 && status[1] != 0;
}

// True when an error in the status vector means that the attachment can no longer be used. The codes,
// from the client's and the server's messages:
//   isc_network_error       Unable to complete network request to host (the server is gone)
//   isc_net_read_err        Error reading data from the connection
//   isc_net_write_err       Error writing data to the connection
//   isc_lost_db_connection  Connection lost to database
//   isc_conn_lost           Connection lost to pipe server
//   isc_net_server_shutdown Server shutdown in progress, ...
//   isc_shutdown            database ... shutdown (the database was shut down)
//   isc_att_shutdown        connection shutdown (another attachment deleted this one from
//                           MON$ATTACHMENTS, or the server is stopping)
//   isc_bad_db_handle       invalid database handle (no active connection)
// Warnings after the errors do not count.
bool lostConnection(const ISC_STATUS* status) noexcept;

// Whether a failed call's status says a row's key is there already: isc_unique_key_violation (a
// primary or unique key constraint) or isc_no_dup (a unique index). Warnings do not count.
bool keyAlreadyThere(const ISC_STATUS* status) noexcept;

}  // namespace db
