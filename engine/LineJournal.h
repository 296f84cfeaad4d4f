#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/CompanionRow.h"
#include "db/Dialect.h"

namespace db {
class TZQuery;
}

namespace engine {

// The journal's table, in each database a run writes to, after the schema prefix of that database.
inline constexpr std::string_view kJournalTable = "raduzizokru_journal";

// A journal table that cannot be created, written or read; the text names the table and gives the
// server's reason. Opening a journal for a run refuses the run with it; a row that cannot be written in
// the middle of a pass ends the run with it.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What identifies a line in a journal: its script's file name (without the folder), the SHA-256 of its
// bytes as read, and which occurrence of those bytes in that file it is (1 for the first).
struct JournalKey {
  std::string scriptFile;
  std::string sha256;
  long occurrence = 0;
  auto operator<=>(const JournalKey&) const = default;
};

// How a journal is opened.
enum class JournalUse {
  Run,       // created when missing, and it must take rows: refused otherwise
  ReadOnly,  // read as it is, nothing created or written; a missing table holds no line (check, rehearsal)
};

// The lines that took effect in one database, as its journal held them when it was opened.
class LineJournal {
 public:
  // Opens the journal of the database that `query` is connected to; `schemaPrefix` ("" or "dbkru.")
  // comes before the table's name. Throws JournalError naming the table.
  static LineJournal open(db::TZQuery& query, db::Dialect dialect, const std::string& schemaPrefix,
                          JournalUse use);

  // The table as it stands in SQL, with its schema where it has one.
  const std::string& table() const noexcept { return table_; }
  // How many lines it holds.
  std::size_t size() const noexcept { return keys_.size(); }
  bool holds(const JournalKey& key) const { return keys_.contains(key); }
  // The row that records a line which took effect, to be written in the line's own transaction.
  db::CompanionRow rowFor(const JournalKey& key, long lineNumber) const;

 private:
  explicit LineJournal(std::string table) : table_(std::move(table)) {}

  std::string table_;
  std::set<JournalKey> keys_;
};

// The keys of one script's lines in the order a pass reads them: equal lines get the occurrences 1, 2, ...
class LineKeys {
 public:
  // `scriptFile`: the script's full name; the key holds its file name only.
  explicit LineKeys(const std::string& scriptFile);
  JournalKey next(std::string_view line);

 private:
  std::string scriptFile_;
  std::map<std::string, long> seen_;
};

}  // namespace engine
