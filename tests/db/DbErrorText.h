#pragma once

#include <string>

#include "db/DbError.h"

namespace dbtest {

// The message of the DbError an action throws, or "(no error)" when it throws none.
template <class Action>
std::string errorOf(Action&& action) {
  try {
    action();
  } catch (const db::DbError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace dbtest
