#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of the database layer, carrying the exact message text an operator or a log sees.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace db
