#pragma once

// The Firebird client library as the Firebird driver sees it. Only the driver's own sources include
// this header: it brings in ibase.h.

#include <firebird/Interface.h>
#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "db/ClientLibrary.h"
#include "db/DbError.h"
#include "db/FirebirdWireRules.h"

namespace db {

// A statement failed because a row of its key is there already.
class KeyAlreadyThere : public DbError {
 public:
  using DbError::DbError;
};

// The ISC functions the driver calls, looked up in the loaded client library. Whatever holds a handle
// of the library holds this too, so the code it calls stays mapped.
struct FirebirdClient {
  // Loads the one file `name`; throws LibraryUnusable when it does not load or lacks a function below.
  explicit FirebirdClient(const std::string& name) : library(name) {}

  // The client of this process: the first usable of firebirdClientNames(), loaded on the first call
  // that finds one and kept from then on. Throws DbError when none is usable; nothing stays loaded then.
  // Connections on several threads may call it at once: they take turns, and all get the one client.
  static std::shared_ptr<const FirebirdClient> shared();

  // The error text of a failed call: "SQL Error: ", each message line after a blank, ". Error Code: ",
  // the SQL code, ". " and the code's explanation.
  std::string errorText(const ISC_STATUS* status) const;
  // Throws `text` for the failed call: as ConnectionLost when the status says the attachment is gone
  // (lostConnection), as KeyAlreadyThere for a key that is there already (keyAlreadyThere), else as
  // DbError.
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

}  // namespace db
