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

}  // namespace db
