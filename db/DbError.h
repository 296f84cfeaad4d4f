#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of the database layer, carrying the exact message text an operator or a log sees.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure after which the connection can no longer be used: the server ended it, shut down or cannot
// be reached. The text is the client's own reason, as for any other failure of a statement.
class ConnectionLost : public DbError {
 public:
  using DbError::DbError;
};

// A rehearsal's statement that ended the transaction the rehearsal rolls back at its end, found once it
// ran: what the connection did until then may be committed, and nothing may run after it.
class RehearsalEnded : public ConnectionLost {
 public:
  using ConnectionLost::ConnectionLost;
};

}  // namespace db
