#pragma once

// What the Firebird tests share: the two attach names of the test server, the local profile, tables
// of their own and short ways to run a statement or count rows through the component layer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "db/DbError.h"
#include "db/TZConnection.h"
#include "db/TZQuery.h"
#include "tests/db/ComponentTestSupport.h"
#include "tests/db/DbErrorText.h"
#include "tests/support/TestPasswords.h"

namespace fbtest {

inline const std::string kKruDatabase = "127.0.0.1:C:\\inetpub\\wwwroot\\kru_local\\banco\\KRUWEB_PADRAO.DAT";
inline const std::string kPelDatabase = "127.0.0.1:C:\\inetpub\\wwwroot\\pel_local\\banco\\PELLOCAL.DAT";

// A name of this test process, always of the same length so that error texts quoting it keep their
// column numbers.
inline std::string uniqueName(const std::string& stem) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", static_cast<int>(getpid()));
  return stem + digits;
}

inline void useLocalProfile(db::TZConnection& connection,
                            db::TZTransactIsolationLevel level = db::tiReadCommitted,
                            const std::string& database = kKruDatabase) {
  connection.Protocol = "firebird-2.0";
  connection.Database = database;
  connection.Port = 3050;
  connection.User = "SYSDBA";
  connection.Password = testsupport::localPassword();
  connection.TransactIsolationLevel = level;
}

using dbtest::count;
using dbtest::run;

// One statement on an attachment of its own, detached when done.
inline void runAlone(const std::string& sql, const std::string& database = kKruDatabase) {
  db::TZConnection connection;
  useLocalProfile(connection, db::tiReadCommitted, database);
  db::TZQuery query(connection);
  run(query, sql);
}

// A metadata change on an attachment of its own. Tests of other processes change metadata on the same
// server; their uncommitted changes make ours fail at once with an update conflict (the transaction does
// not wait), so a conflict is tried again a few times.
inline void changeMetadata(const std::string& sql, const std::string& database = kKruDatabase) {
  for (int attempt = 1;; ++attempt) {
    try {
      runAlone(sql, database);
      return;
    } catch (const db::DbError& error) {
      if (attempt == 50 || std::string(error.what()).find("Error Code: -913.") == std::string::npos) {
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// The number of rows a select returns as another attachment sees them: only what is committed.
inline int countCommitted(const std::string& sql, const std::string& database = kKruDatabase) {
  db::TZConnection connection;
  useLocalProfile(connection, db::tiReadCommitted, database);
  db::TZQuery query(connection);
  return count(query, sql);
}

// A table of one test, created before it and dropped after it from a fresh attachment, when every
// attachment of the test has gone and the table is no longer in use.
class ScratchTable {
 public:
  ScratchTable(const std::string& stem, const std::string& columns,
               const std::string& database = kKruDatabase)
      : name_(uniqueName(stem)), database_(database) {
    changeMetadata("recreate table " + name_ + " (" + columns + ")", database_);
  }
  ~ScratchTable() {
    try {
      changeMetadata("drop table " + name_, database_);
    } catch (const db::DbError& error) {
      ADD_FAILURE() << "dropping " << name_ << ": " << error.what();
    }
  }
  ScratchTable(const ScratchTable&) = delete;
  ScratchTable& operator=(const ScratchTable&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string database_;
};

}  // namespace fbtest
