#pragma once

// The PostgreSQL client library as the PostgreSQL driver sees it. Only the driver's own sources include
// this header: it brings in libpq-fe.h.

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

#include "db/ClientLibrary.h"
#include "db/ConnectionSettings.h"

namespace db {

// The libpq functions the driver calls. Whatever holds a connection or a result holds this too, so
// the code it calls stays mapped. Older libraries lack some: before 9.0 PQconnectdbParams, before 14
// pipeline mode; the driver takes another way then.
struct PostgreSqlClient {
  // Loads the one file `name`; throws LibraryUnusable when it does not load or lacks a required
  // function below.
  explicit PostgreSqlClient(const std::string& name) : library(name) {}

  // The client of this process: the first usable of postgreSqlClientNames(), loaded at the first
  // connect and kept from then on. A load that fails keeps nothing, so the next connect tries again.
  static std::shared_ptr<const PostgreSqlClient> shared();

  bool hasPipelineMode() const noexcept {
    return enterPipelineMode != nullptr && pipelineSync != nullptr && exitPipelineMode != nullptr;
  }

  ClientLibrary library;
#define RADUZIZO_PQ_FUNCTION(name) \
  const decltype(&PQ##name) name = library.function<decltype(&PQ##name)>("PQ" #name)
#define RADUZIZO_PQ_OPTIONAL_FUNCTION(name) \
  const decltype(&PQ##name) name = library.optionalFunction<decltype(&PQ##name)>("PQ" #name)
  RADUZIZO_PQ_FUNCTION(connectdb);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(connectdbParams);
  RADUZIZO_PQ_FUNCTION(status);
  RADUZIZO_PQ_FUNCTION(serverVersion);
  RADUZIZO_PQ_FUNCTION(errorMessage);
  RADUZIZO_PQ_FUNCTION(finish);
  RADUZIZO_PQ_FUNCTION(setNoticeProcessor);
  RADUZIZO_PQ_FUNCTION(exec);
  RADUZIZO_PQ_FUNCTION(sendQuery);
  RADUZIZO_PQ_FUNCTION(sendQueryParams);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(enterPipelineMode);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(pipelineSync);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(exitPipelineMode);
  RADUZIZO_PQ_FUNCTION(getResult);
  // Sending ahead: the socket is non-blocking while lines are sent ahead of their answers.
  RADUZIZO_PQ_FUNCTION(setnonblocking);
  RADUZIZO_PQ_FUNCTION(putCopyEnd);
  RADUZIZO_PQ_FUNCTION(getCopyData);
  RADUZIZO_PQ_FUNCTION(freemem);
  RADUZIZO_PQ_FUNCTION(resultStatus);
  RADUZIZO_PQ_FUNCTION(resultErrorMessage);
  RADUZIZO_PQ_FUNCTION(resultErrorField);
  RADUZIZO_PQ_FUNCTION(cmdStatus);
  RADUZIZO_PQ_FUNCTION(cmdTuples);
  RADUZIZO_PQ_FUNCTION(ntuples);
  RADUZIZO_PQ_FUNCTION(nfields);
  RADUZIZO_PQ_FUNCTION(getvalue);
  RADUZIZO_PQ_FUNCTION(getlength);
  RADUZIZO_PQ_FUNCTION(getisnull);
  RADUZIZO_PQ_FUNCTION(clear);
  // For the error text of a long statement (longStatement(), PostgreSqlErrorText.h).
  RADUZIZO_PQ_FUNCTION(setErrorVerbosity);
  RADUZIZO_PQ_FUNCTION(clientEncoding);
  RADUZIZO_PQ_FUNCTION(mblen);
  RADUZIZO_PQ_FUNCTION(dsplen);
  // For the link's description only: 9.3 and 9.5 brought them.
  RADUZIZO_PQ_OPTIONAL_FUNCTION(conninfo);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(conninfoFree);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(sslInUse);
  RADUZIZO_PQ_OPTIONAL_FUNCTION(sslAttribute);
#undef RADUZIZO_PQ_OPTIONAL_FUNCTION
#undef RADUZIZO_PQ_FUNCTION
};

struct ConnectionCloser {
  decltype(&PQfinish) finish;
  void operator()(PGconn* connection) const noexcept { finish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
  decltype(&PQclear) clear;
  void operator()(PGresult* result) const noexcept { clear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Opens a connection with the settings' host, port, database, user and password as separate values, so
// that any byte of any value reaches the server; sslmode and sslrootcert only when they are set. The
// connection is returned in whatever state libpq left it: the caller checks its status.
Connection openConnection(const PostgreSqlClient& pq, const ConnectionSettings& settings);

// The SSL mode in force on an open connection and whether the link is encrypted, with the protocol:
// "sslmode verify-full, encrypted (TLSv1.3)", "sslmode prefer, not encrypted". What an older library
// cannot tell is left out.
std::string linkDescription(const PostgreSqlClient& pq, PGconn* connection);

}  // namespace db
