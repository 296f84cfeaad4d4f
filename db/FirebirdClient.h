#pragma once

// The Firebird client library as the Firebird driver sees it. Only the driver's own sources include
// this header: it brings in ibase.h.

#include <firebird/Interface.h>
#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "db/ClientLibrary.h"

namespace db {

// The ISC functions the driver calls, looked up in the loaded client library. Whatever holds a handle
// of the library holds this too, so the code it calls stays mapped.
struct FirebirdClient {
  // Loads the one file `name`; throws LibraryUnusable when it does not load or lacks a function below.
  explicit FirebirdClient(const std::string& name) : library(name) {}

  // The client of this process: the first usable of firebirdClientNames(), loaded on the first call
  // that finds one and kept from then on. Throws DbError when none is usable; nothing stays loaded then.
  static std::shared_ptr<const FirebirdClient> shared();

  // The error text of a failed call: "SQL Error: ", each message line after a blank, ". Error Code: ",
  // the SQL code, ". " and the code's explanation.
  std::string errorText(const ISC_STATUS* status) const;
  // Throws `text` for the failed call: as ConnectionLost when the status says the attachment is gone
  // (lostConnection), else as DbError.
  [[noreturn]] static void raise(const ISC_STATUS* status, std::string text);

  ClientLibrary library;
#define RADUZIZO_ISC_FUNCTION(name) \
  const decltype(&::isc_##name) name = library.function<decltype(&::isc_##name)>("isc_" #name)
  RADUZIZO_ISC_FUNCTION(attach_database);
  RADUZIZO_ISC_FUNCTION(detach_database);
  RADUZIZO_ISC_FUNCTION(database_info);
  RADUZIZO_ISC_FUNCTION(start_transaction);
  RADUZIZO_ISC_FUNCTION(commit_transaction);
  RADUZIZO_ISC_FUNCTION(commit_retaining);
  RADUZIZO_ISC_FUNCTION(rollback_transaction);
  RADUZIZO_ISC_FUNCTION(rollback_retaining);
  RADUZIZO_ISC_FUNCTION(dsql_allocate_statement);
  RADUZIZO_ISC_FUNCTION(dsql_prepare);
  RADUZIZO_ISC_FUNCTION(dsql_sql_info);
  RADUZIZO_ISC_FUNCTION(dsql_describe);
  RADUZIZO_ISC_FUNCTION(dsql_describe_bind);
  RADUZIZO_ISC_FUNCTION(dsql_execute);
  RADUZIZO_ISC_FUNCTION(dsql_execute_immediate);
  RADUZIZO_ISC_FUNCTION(dsql_fetch);
  RADUZIZO_ISC_FUNCTION(dsql_free_statement);
  RADUZIZO_ISC_FUNCTION(sqlcode);
  RADUZIZO_ISC_FUNCTION(sql_interprete);
#undef RADUZIZO_ISC_FUNCTION
  const decltype(&::fb_interpret) interpret = library.function<decltype(&::fb_interpret)>("fb_interpret");
  // The library's object interface, from Firebird 3 on; null before.
  const decltype(&Firebird::fb_get_master_interface) masterInterface =
      library.optionalFunction<decltype(&Firebird::fb_get_master_interface)>("fb_get_master_interface");

  // The Firebird version of the library (3 for 3.0.11): its object interface tells it, as the
  // isc_get_client_*_version functions give the compatible 6.3 of every version; 2 before Firebird 3.
  int majorVersion() const;
};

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
bool lostConnection(const ISC_STATUS* status) noexcept;

}  // namespace db
