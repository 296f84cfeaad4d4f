#include "engine/LineJournal.h"

#include <exception>
#include <filesystem>

#include "db/TZQuery.h"
#include "platform/Sha256.h"

namespace engine {

namespace {

// The columns a run writes; done_at takes the server's time by its default.
const std::vector<std::string> kWrittenColumns{"script_file", "line_sha256", "occurrence", "line_number"};

// The table's definition, the same for both servers: a line's key is unique, so a line can never be
// recorded twice. The texts hold no ':', so they reach the server as they stand.
std::string createStatement(const std::string& table) {
  return "create table " + table +
         " (script_file varchar(63) not null, line_sha256 char(64) not null, occurrence integer not null,"
         " line_number integer not null, done_at timestamp default current_timestamp not null,"
         " primary key (script_file, line_sha256, occurrence))";
}

// A select that returns a row when the table exists.
std::string existsQuery(db::Dialect dialect, const std::string& schemaPrefix) {
  if (dialect == db::Dialect::Firebird) {
    return "select 1 from rdb$relations where rdb$relation_name = 'RADUZIZOKRU_JOURNAL'";
  }
  const std::string schema =
      schemaPrefix.empty() ? "current_schema()" : "'" + schemaPrefix.substr(0, schemaPrefix.size() - 1) + "'";
  return "select 1 from pg_catalog.pg_tables where schemaname = " + schema + " and tablename = '" +
         std::string(kJournalTable) + "'";
}

// An insert of no row: the server still checks that this user may insert into the table and that the
// database takes writes.
std::string writeProbe(db::Dialect dialect, const std::string& table) {
  return "insert into " + table + " (script_file, line_sha256, occurrence, line_number) select '', '', 0, 0" +
         (dialect == db::Dialect::Firebird ? " from rdb$database where 1 = 0" : " where false");
}

std::string readQuery(const std::string& table) {
  return "select script_file, cast(line_sha256 as varchar(64)), cast(occurrence as varchar(11)) from " +
         table;
}

void setText(db::TZQuery& query, const std::string& sql) {
  query.Close();
  query.ClearSQL();
  query.SetSQL(sql);
}

// Runs one step of opening the journal; its failure is the journal's, named `what` ("created").
template <class Step>
auto journalStep(const std::string& table, const char* what, Step&& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    throw JournalError("The journal table " + table + " cannot be " + what + ": " + e.what());
  }
}

}  // namespace

LineJournal LineJournal::open(db::TZQuery& query, db::Dialect dialect, const std::string& schemaPrefix,
                              JournalUse use) {
  LineJournal journal(schemaPrefix + std::string(kJournalTable));
  const std::string& table = journal.table_;
  const bool exists = journalStep(table, "read", [&] {
    setText(query, existsQuery(dialect, schemaPrefix));
    query.Open();
    const bool found = query.RecordCount() > 0;
    query.Close();
    return found;
  });
  if (!exists && use == JournalUse::ReadOnly) {
    return journal;
  }
  if (!exists) {
    journalStep(table, "created", [&] {
      setText(query, createStatement(table));
      query.ExecSQL();
    });
  }
  if (use == JournalUse::Run) {
    journalStep(table, "written", [&] {
      setText(query, writeProbe(dialect, table));
      query.ExecSQL();
    });
  }
  journalStep(table, "read", [&] {
    setText(query, readQuery(table));
    query.Open();
    for (const auto& row : query.RowsAsText()) {
      if (row.size() == 3 && row[0] && row[1] && row[2]) {
        journal.keys_.insert({*row[0], *row[1], std::stol(*row[2])});
      }
    }
    query.Close();
  });
  return journal;
}

db::CompanionRow LineJournal::rowFor(const JournalKey& key, long lineNumber) const {
  return {table_,
          kWrittenColumns,
          {key.scriptFile, key.sha256, std::to_string(key.occurrence), std::to_string(lineNumber)}};
}

LineKeys::LineKeys(const std::string& scriptFile) {
  const std::u8string name =
      std::filesystem::path(std::u8string(scriptFile.begin(), scriptFile.end())).filename().u8string();
  scriptFile_.assign(name.begin(), name.end());
}

JournalKey LineKeys::next(std::string_view line) {
  std::string sha256 = platform::sha256Hex(line);
  const long occurrence = ++seen_[sha256];
  return {scriptFile_, std::move(sha256), occurrence};
}

}  // namespace engine
