#pragma once

#include <string>
#include <vector>

#include "runs/TargetOutcome.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"

namespace runs {

// Where the summary file of each mode goes, relative to the current directory: summary.csv for a run,
// summary-check.csv for a check, rehearsal/summary.csv for a rehearsal, so that neither replaces the
// run's.
std::string summaryFileName(Mode mode);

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

// One row for each target of each group, in order, with its group's result.
std::vector<SummaryRow> summaryRows(const std::vector<TargetGroup>& groups,
                                    const std::vector<TargetResult>& results, Mode mode);

// The table printed after the last target: a header and one line per row, columns padded to their
// widest entry.
std::string summaryTable(const std::vector<SummaryRow>& rows);
// The command's last line after the table: "2 of 27 databases changed" (each target counted as the
// report counts it; "database" for a total of one).
std::string changedLine(long changed, std::size_t targets);
// The same as comma-separated values with a header line, fields quoted where they hold a comma, a
// quote or a line break; lines end in CR LF. A field that begins with '=', '+', '-', '@', a tab or a CR
// gets a leading "'", so that a spreadsheet shows it as text instead of running it as a formula.
std::string summaryCsv(const std::vector<SummaryRow>& rows);
// Writes summaryCsv() of the rows to the file `name`, making the folder it names when missing. Throws
// textio::IoError when the file cannot be written.
void writeSummaryFile(const std::string& name, const std::vector<SummaryRow>& rows);

}  // namespace runs
