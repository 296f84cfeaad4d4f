#pragma once

#include <string>

#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"

namespace enginetest {

// One state's PostgreSQL database prepared for a run: schema dbkru with the version table holding two
// rows (the given version and an older one) and a table of this test process for the scripts to fill.
// The version table is put back as it was and the other table goes again on destruction, so an engine
// connected to the database must be destroyed first.
class StateDatabase {
 public:
  StateDatabase(const std::string& name, int version)
      : keptVersion(TestDatabase::Server::PostgreSql, name, "dbkru.tb_versao"),
        database(TestDatabase::Server::PostgreSql, name) {
    database.exec("create schema if not exists dbkru");
    database.exec("drop table if exists dbkru.tb_versao");
    database.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
    database.exec("insert into dbkru.tb_versao values (" + std::to_string(version) + ", 'v')");
    database.exec("insert into dbkru.tb_versao values (3200, '3.2')");
    database.exec("drop table if exists " + items);
    database.exec("create table " + items + " (id integer primary key, note varchar(20))");
  }
  ~StateDatabase() { database.tryExec("drop table if exists " + items); }
  StateDatabase(const StateDatabase&) = delete;
  StateDatabase& operator=(const StateDatabase&) = delete;

  std::string item(int id) const {
    return "insert into " + items + " (id, note) values (" + std::to_string(id) + ", 'item')";
  }
  int stampedRows() {
    return database.count("select * from dbkru.tb_versao where nu_versao = 3400 and nu_versao_banco = '3.4'");
  }
  int rowsAt(int version) {
    return database.count("select * from dbkru.tb_versao where nu_versao = " + std::to_string(version));
  }
  bool committed(int id) {
    return database.count("select * from " + items + " where id = " + std::to_string(id)) == 1;
  }

  // First in, last out: the version table is put back once the test's connection is gone.
  const KeptVersionTable keptVersion;
  TestDatabase database;
  const std::string items = uniqueName("dbkru.engine_items");
};

}  // namespace enginetest
