/*
 * Turns the summary rows into two texts, a padded table for reading and comma-separated values for
 * a file, and names that file by mode. Both formats share secondsText(), but the table replaces
 * some empty values and joins the two failure counts in one column, while the CSV keeps them apart
 * and passes each field through csvField().
 */
#include "cli/Summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace cli {

namespace {

constexpr std::size_t kColumns = 8;
using Fields = std::array<std::string, kColumns>;

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The order must match the header line in summaryTable(). Empty values get a visible mark so that
// a column does not seem to be missing; 3 counted and 2 log only failures become "3 / 2".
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
  // The empty test comes first because front() on an empty string is undefined.
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// The formula quote is added before the test for special characters, so both steps can apply: =a,b
// first becomes '=a,b and then, for its comma, "'=a,b".
std::string csvField(const std::string& value) {
  const std::string text = readAsFormula(value) ? "'" + value : value;
  if (text.find_first_of(",\"\r\n") == text.npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled: a"b ends up as "a""b".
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
  // Starts at zero and is measured over the header too, so no width is below its own field's size
  // and the subtraction in the padding below cannot wrap.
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
      // The last column gets no padding, which avoids trailing blanks. Elsewhere two blanks
      // separate the columns: "stamped" in a column 10 wide is followed by 10 - 7 + 2 = 5.
      if (i + 1 < kColumns) {
        line += std::string(widths[i] - fields[i].size() + 2, ' ');
      }
    }
    table += line + "\n";
  }
  return table;
}

// The number of targets, not of changes, picks the wording: "1 of 3 databases changed", but "0 of
// 1 database changed".
std::string changedLine(long changed, std::size_t targets) {
  return std::to_string(changed) + " of " + std::to_string(targets) +
         (targets == 1 ? " database changed\n" : " databases changed\n");
}

std::string summaryCsv(const std::vector<SummaryRow>& rows) {
  std::string csv =
      "target,database,server,outcome,statements,failed_counted,failed_log_only,log_folder,seconds\r\n";
  for (const SummaryRow& row : rows) {
    // Same order as the header names above; a field added here needs its name there.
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

}  // namespace cli
