/*
 * Loads the process's one Firebird client and turns its status vectors into error texts and
 * exception types. A caller takes the text from errorText() and passes it with the same status to
 * raise(), which picks the type.
 */
#include "db/FirebirdClient.h"

#include <mutex>
#include <utility>

namespace db {

std::shared_ptr<const FirebirdClient> FirebirdClient::shared() {
  // Connections on several threads take turns here.
  static std::mutex loading;
  const std::lock_guard lock(loading);
  static std::shared_ptr<const FirebirdClient> client;
  if (client == nullptr) {
    // When no file is usable this throws before the assignment, so client stays null and the next
    // call tries the names again.
    client = loadFirstUsable<FirebirdClient>(firebirdClientNames());
  }
  return client;
}

int FirebirdClient::majorVersion() const {
  if (masterInterface == nullptr) {
    return 2;
  }
  // The major version sits above the low byte: 0x0400 >> 8 gives 4.
  return static_cast<int>(masterInterface()->getUtilInterface()->getClientVersion() >> 8);
}

void FirebirdClient::raise(const ISC_STATUS* status, std::string text) {
  if (lostConnection(status)) {
    throw ConnectionLost(std::move(text));
  }
  if (keyAlreadyThere(status)) {
    throw KeyAlreadyThere(std::move(text));
  }
  throw DbError(std::move(text));
}

std::string FirebirdClient::errorText(const ISC_STATUS* status) const {
  std::string text = "SQL Error: ";
  char line[1024];
  const ISC_STATUS* next = status;
  // Each call moves next on to the following message; status itself stays at the start for
  // sqlcode() below.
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
