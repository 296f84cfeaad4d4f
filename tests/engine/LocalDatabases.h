#pragma once

#include <string>

#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/TestDatabase.h"

namespace enginetest {

// The two local databases prepared for a run: the product database's version table holding two old
// versions and a table of this test process in each database for the scripts to fill. The version table
// is put back as it was and the other tables go again on destruction, so an engine connected to the
// databases must be destroyed first.
class LocalDatabases {
 public:
  LocalDatabases() {
    product.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10))");
    product.exec("insert into TB_VERSAO values (3300, '3.3')");
    product.exec("insert into TB_VERSAO values (3310, '3.31')");
    product.exec("recreate table " + items + " (ID integer not null primary key, NOTE varchar(20))");
    pel.exec("recreate table " + pelItems + " (ID integer not null primary key)");
  }
  ~LocalDatabases() {
    product.tryExec("drop table " + items);
    pel.tryExec("drop table " + pelItems);
  }
  LocalDatabases(const LocalDatabases&) = delete;
  LocalDatabases& operator=(const LocalDatabases&) = delete;

  std::string item(int id) const {
    return "insert into " + items + " (ID, NOTE) values (" + std::to_string(id) + ", 'item')";
  }
  std::string pelItem(int id) const {
    return "insert into " + pelItems + " (ID) values (" + std::to_string(id) + ")";
  }
  int stampedRows() {
    return product.count("select * from TB_VERSAO where NU_VERSAO = 3400 and NU_VERSAO_BANCO = '3.4'");
  }

  // First in, last out: the version table is put back once the test's connections are gone.
  const KeptVersionTable keptVersion{TestDatabase::Server::Firebird, kProductAttachName, "TB_VERSAO"};
  TestDatabase product{TestDatabase::Server::Firebird, kProductAttachName};
  TestDatabase pel{TestDatabase::Server::Firebird, kPelAttachName};
  const std::string items = uniqueName("RUN_ITEMS");
  const std::string pelItems = uniqueName("RUN_PEL_ITEMS");
};

}  // namespace enginetest
