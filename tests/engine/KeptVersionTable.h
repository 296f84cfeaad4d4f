#pragma once

#include <string>

#include "db/DbError.h"
#include "tests/engine/TestDatabase.h"

namespace enginetest {

// The version table's name is fixed, so a test that replaces or drops it works on the one the test
// servers' database holds, which the demo or an operator's own tries may have filled. This keeps that
// table's rows in a copy while the test runs and puts them back when it is destroyed. It connects anew
// each time, so a server restarted in between does not matter; every other connection to the table (the
// engine's too) must be gone by its destruction, or Firebird finds the table in use. Without a table to
// keep, the test's table is dropped at the end, as it was before.
class KeptVersionTable {
 public:
  KeptVersionTable(TestDatabase::Server server, const std::string& databaseName, const std::string& table)
      : server_(server), databaseName_(databaseName), table_(table), copy_(table + "_kept") {
    TestDatabase database(server_, databaseName_);
    // A copy a crashed test left behind holds the rows from before that test: keep those.
    if (exists(database, copy_)) {
      kept_ = true;
      return;
    }
    if (!exists(database, table_)) {
      return;
    }
    database.exec("create table " + copy_ + " (" + kColumns + ")");
    try {
      database.exec("insert into " + copy_ + " select NU_VERSAO, NU_VERSAO_BANCO from " + table_);
      kept_ = true;
    } catch (const db::DbError&) {
      // Not a version table of these columns: nothing to put back.
      database.tryExec("drop table " + copy_);
    }
  }

  ~KeptVersionTable() {
    try {
      TestDatabase database(server_, databaseName_);
      database.tryExec("drop table " + table_);
      if (kept_) {
        database.exec("create table " + table_ + " (" + kColumns + ")");
        database.exec("insert into " + table_ + " select * from " + copy_);
        database.exec("drop table " + copy_);
      }
    } catch (const db::DbError&) {
      // The copy stays for the next test to put back.
    }
  }

  KeptVersionTable(const KeptVersionTable&) = delete;
  KeptVersionTable& operator=(const KeptVersionTable&) = delete;

 private:
  static constexpr const char* kColumns = "NU_VERSAO integer, NU_VERSAO_BANCO varchar(10)";

  static bool exists(TestDatabase& database, const std::string& table) {
    try {
      database.count("select * from " + table + " where 1 = 0");
      return true;
    } catch (const db::DbError&) {
      return false;
    }
  }

  const TestDatabase::Server server_;
  const std::string databaseName_;
  const std::string table_;
  const std::string copy_;
  bool kept_ = false;
};

}  // namespace enginetest
