/*
 * Builds the insert text of a companion row, asking valueText for each column index in turn so
 * that names and values keep the same order.
 */
#include "db/CompanionRow.h"

namespace db {

std::string companionInsert(const CompanionRow& row,
                            const std::function<std::string(std::size_t)>& valueText) {
  std::string columns;
  std::string values;
  for (std::size_t i = 0; i < row.columns.size(); ++i) {
    columns += (i == 0 ? "" : ", ") + row.columns[i];
    values += (i == 0 ? "" : ", ") + valueText(i);
  }
  return "insert into " + row.table + " (" + columns + ") values (" + values + ")";
}

}  // namespace db
