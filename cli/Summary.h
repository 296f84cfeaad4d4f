#pragma once

#include <string>
#include <vector>

namespace cli {

// One line of the summary: a target as the operator named it, and how its database's run went.
struct SummaryRow {
  std::string target;
  std::string database;
  std::string server;
  std::string outcome;
  long statements = 0;
  long countedFailures = 0;
  long logOnlyFailures = 0;
  std::string logFolder;
  double seconds = 0;
};

// The table printed after the last target: a header and one line per row, columns padded to their
// widest entry.
std::string summaryTable(const std::vector<SummaryRow>& rows);
// The same as comma-separated values with a header line, fields quoted where they hold a comma, a
// quote or a line break; lines end in CR LF.
std::string summaryCsv(const std::vector<SummaryRow>& rows);

}  // namespace cli
