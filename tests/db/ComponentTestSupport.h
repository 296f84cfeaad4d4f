#pragma once

// Using the components the way the engine does, for the tests of every driver.

#include <dlfcn.h>

#include <string>

#include "db/CompanionRow.h"
#include "db/TZQuery.h"

namespace dbtest {

// One statement run the way a script pass runs it.
inline void run(db::TZQuery& query, const std::string& sql) {
  query.Close();
  query.ClearSQL();
  query.SetSQL(sql);
  query.ExecSQL();
}

// run() with a row that goes in the statement's own transaction, as a journaled pass runs a line.
inline void runWithRow(db::TZQuery& query, const std::string& sql, const db::CompanionRow& row) {
  query.Close();
  query.ClearSQL();
  query.SetSQL(sql);
  query.ExecSQLWithRow(row);
}

// The number of rows of a select, opened the way the version probe opens it.
inline int count(db::TZQuery& query, const std::string& sql) {
  query.Close();
  query.ClearSQL();
  query.AddSQL(sql);
  query.Open();
  return query.RecordCount();
}

// Whether this process has a library of that name loaded, without loading it.
inline bool isLoaded(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle != nullptr;
}

}  // namespace dbtest
