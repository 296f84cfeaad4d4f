/*
 * Renders the results of the targets as a padded table for reading and as CSV for spreadsheets,
 * and writes the CSV to a file. Results come in one per group and are first spread into one row
 * per target; both renderings work on those rows. The table puts marks in place of some empty
 * fields and joins the two failure counts, while the CSV keeps them in separate columns and
 * escapes each value.
 */
#include "runs/Summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "textio/TextFile.h"

namespace runs {

namespace {

// The table's columns; the CSV has nine, as each failure count gets its own.
constexpr std::size_t kColumns = 8;
using Fields = std::array<std::string, kColumns>;

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The order must match the headings in summaryTable. Counts of 3 and 2 show as "3 / 2".
Fields fieldsOf(const SummaryRow& row) {
  return {row.target.empty() ? "\"\"" : row.target,
          row.database.empty() ? "-" : row.database,
          row.server,
          row.outcome,
          std::to_string(row.statements),
          std::to_string(row.countedFailures) + " / " + std::to_string(row.logOnlyFailures),
          row.logFolder.empty() ? "-" : row.logFolder,
          secondsText(row.seconds)};
}

// A spreadsheet takes a cell that begins with one of these as a formula, also one that a target or
// server address typed by the operator begins with; a leading quote keeps it text.
bool readAsFormula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// The formula quote is added before the CSV quoting, so that it ends up inside the field: =A1,"x"
// becomes "'=A1,""x""". A field without a comma, quote or line break is not wrapped.
std::string csvField(const std::string& value) {
  const std::string text = readAsFormula(value) ? "'" + value : value;
  if (text.find_first_of(",\"\r\n") == text.npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + "\"";
}

}  // namespace

std::string summaryFileName(Mode mode) {
  switch (mode) {
    case Mode::Check:
      return "summary-check.csv";
    case Mode::Rehearse:
      // The folder constant is put in front as it stands, so it has to bring its own separator.
      return std::string(kRehearsalFolder) + "summary.csv";
    case Mode::Run:
      break;
  }
  return "summary.csv";
}

std::string summaryTable(const std::vector<SummaryRow>& rows) {
  std::vector<Fields> lines{{"target", "database", "server", "outcome", "statements",
                             "failed counted / log only", "log folder", "seconds"}};
  for (const SummaryRow& row : rows) {
    lines.push_back(fieldsOf(row));
  }
  // Each width is the longest field of its column in bytes, the heading included, so all lines
  // must be collected before the first is laid out.
  std::array<std::size_t, kColumns> widths{};
  for (const Fields& fields : lines) {
    for (std::size_t i = 0; i < kColumns; ++i) {
      widths[i] = std::max(widths[i], fields[i].size());
    }
  }
  std::string table;
  for (const Fields& fields : lines) {
    std::string line;
    for (std::size_t i = 0; i < kColumns; ++i) {
      line += fields[i];
      // The last column gets no padding. In the others a width of 8 and a field of 5 give 3 + 2 =
      // 5 spaces; the subtraction cannot wrap, since the width is the maximum over these same
      // lines.
      if (i + 1 < kColumns) {
        line += std::string(widths[i] - fields[i].size() + 2, ' ');
      }
    }
    table += line + "\n";
  }
  return table;
}

// The total picks the noun, not the changed count: "1 of 3 databases changed", but "0 of 1
// database changed".
std::string changedLine(long changed, std::size_t targets) {
  return std::to_string(changed) + " of " + std::to_string(targets) +
         (targets == 1 ? " database changed\n" : " databases changed\n");
}

std::string summaryCsv(const std::vector<SummaryRow>& rows) {
  std::string csv =
      "target,database,server,outcome,statements,failed_counted,failed_log_only,log_folder,seconds\r\n";
  for (const SummaryRow& row : rows) {
    // These must stay in the order of the header line above, which is written by hand.
    const std::array<std::string, 9> fields{row.target,
                                            row.database,
                                            row.server,
                                            row.outcome,
                                            std::to_string(row.statements),
                                            std::to_string(row.countedFailures),
                                            std::to_string(row.logOnlyFailures),
                                            row.logFolder,
                                            secondsText(row.seconds)};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      csv += (i == 0 ? "" : ",") + csvField(fields[i]);
    }
    csv += "\r\n";
  }
  return csv;
}

std::vector<SummaryRow> summaryRows(const std::vector<TargetGroup>& groups,
                                    const std::vector<TargetResult>& results, Mode mode) {
  std::vector<SummaryRow> rows;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // `results` must hold a result for each group at the same index. Every target of a group
    // repeats that group's counts and seconds, so adding up the rows counts a group with two
    // targets twice.
    const TargetResult& result = results[index];
    for (const Target& target : groups[index].targets) {
      rows.push_back({targetName(target), groups[index].database, groups[index].host,
                      outcomeText(result.outcome, mode), result.statements, result.countedFailures,
                      result.logOnlyFailures, result.logFolder, result.seconds});
    }
  }
  return rows;
}

void writeSummaryFile(const std::string& name, const std::vector<SummaryRow>& rows) {
  // A rehearsal's folder, when no target got as far as a log; a folder that cannot be made shows as
  // the file's own error below.
  const std::filesystem::path folder = std::filesystem::u8path(name).parent_path();
  // A bare name such as summary.csv has no parent path, and there is no folder to make.
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  textio::TextFile file;
  file.bind(name);
  file.createForWriting();
  file.write(summaryCsv(rows));
  file.close();
}

}  // namespace runs
