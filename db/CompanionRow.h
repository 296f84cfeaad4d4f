#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/DbError.h"

namespace db {

// A row that goes into a table with a statement, in the statement's own transaction, so that the
// statement's work and the row are committed together or not at all. Every value is text, which the
// server converts to its column's type.
struct CompanionRow {
  std::string table;                 // as it stands in SQL, with its schema where it has one
  std::vector<std::string> columns;  // as they stand in SQL
  std::vector<std::string> values;   // one per column
};

// The companion row could not be inserted; the statement's work was rolled back with it. The text is the
// server's, as for a statement's failure.
class CompanionRowFailed : public DbError {
 public:
  using DbError::DbError;
};

// The companion row could not be inserted because a row of the same key is there already; the statement's
// work was rolled back, or never done.
class CompanionRowPresent : public CompanionRowFailed {
 public:
  using CompanionRowFailed::CompanionRowFailed;
};

// "insert into TABLE (COLUMNS) values (...)", each value written as `valueText` gives the value of that
// column index (a placeholder or a literal).
std::string companionInsert(const CompanionRow& row,
                            const std::function<std::string(std::size_t)>& valueText);

}  // namespace db
