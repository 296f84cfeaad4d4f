#include "db/FirebirdClient.h"

namespace db {

std::shared_ptr<const FirebirdClient> FirebirdClient::shared() {
  static std::shared_ptr<const FirebirdClient> client;
  if (client == nullptr) {
    client = loadFirstUsable<FirebirdClient>(firebirdClientNames());
  }
  return client;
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
