#include "db/FirebirdClient.h"

#include <algorithm>
#include <utility>

namespace db {

std::shared_ptr<const FirebirdClient> FirebirdClient::shared() {
  static std::shared_ptr<const FirebirdClient> client;
  if (client == nullptr) {
    client = loadFirstUsable<FirebirdClient>(firebirdClientNames());
  }
  return client;
}

int FirebirdClient::majorVersion() const {
  if (masterInterface == nullptr) {
    return 2;
  }
  return static_cast<int>(masterInterface()->getUtilInterface()->getClientVersion() >> 8);
}

bool lostConnection(const ISC_STATUS* status) noexcept {
  static constexpr ISC_STATUS kLost[] = {isc_network_error,      isc_net_read_err, isc_net_write_err,
                                         isc_lost_db_connection, isc_conn_lost,    isc_net_server_shutdown,
                                         isc_shutdown,           isc_att_shutdown, isc_bad_db_handle};
  // Clusters of an argument type and its value; a counted string takes one more place. Warnings follow
  // the errors and do not count.
  for (const ISC_STATUS* at = status; *at != isc_arg_end && *at != isc_arg_warning;
       at += *at == isc_arg_cstring ? 3 : 2) {
    if (*at == isc_arg_gds && std::find(std::begin(kLost), std::end(kLost), at[1]) != std::end(kLost)) {
      return true;
    }
  }
  return false;
}

void FirebirdClient::raise(const ISC_STATUS* status, std::string text) {
  if (lostConnection(status)) {
    throw ConnectionLost(std::move(text));
  }
  throw DbError(std::move(text));
}

std::string FirebirdClient::errorText(const ISC_STATUS* status) const {
  std::string text = "SQL Error: ";
  char line[1024];
  const ISC_STATUS* next = status;
  while (interpret(line, sizeof line, &next) > 0) {
    text += ' ';
    text += line;
  }
  const ISC_LONG code = sqlcode(status);
  char explanation[512] = {};
  sql_interprete(static_cast<short>(code), explanation, sizeof explanation);
  return text + ". Error Code: " + std::to_string(code) + ". " + explanation;
}

}  // namespace db
