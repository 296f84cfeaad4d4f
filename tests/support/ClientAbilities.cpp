/*
 * Asks the process's shared PostgreSQL client object whether it has pipeline mode.
 */
#include "db/PostgreSqlClient.h"
#include "tests/support/ClientLibraries.h"

namespace testsupport {

bool postgreSqlClientPipelines() {
  return db::PostgreSqlClient::shared()->hasPipelineMode();
}

}  // namespace testsupport
