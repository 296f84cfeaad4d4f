// libpq is loaded at the first PostgreSQL connect, by the names the driver is given; this process has
// not loaded it before the test, so a missing library is missing for real.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientLibrary.h"
#include "tests/db/PostgreSqlTestSupport.h"

namespace {

using dbtest::errorOf;
using dbtest::isLoaded;

TEST(PostgreSqlClientLibraryTest, ConnectFailsWhileTheLibraryIsMissingAndSucceedsOnceItIsFound) {
  pgtest::clearLibPqEnvironment();
  const std::vector<std::string> realNames = db::postgreSqlClientNames();
  ASSERT_FALSE(isLoaded("libpq.so.5"));
  db::TZConnection connection;
  pgtest::useStateProfile(connection);

  db::postgreSqlClientNames() = {"libpq-missing.so.5", "libpq-missing.so"};
  EXPECT_EQ(errorOf([&] { connection.Connect(); }),
            "Cannot load the client library (tried: libpq-missing.so.5: cannot open shared object file: No "
            "such file or directory; libpq-missing.so: cannot open shared object file: No such file or "
            "directory)");
  EXPECT_FALSE(connection.Connected());

  // A library that loads but is not libpq is let go again.
  db::postgreSqlClientNames() = {"libfbclient.so.2"};
  EXPECT_EQ(errorOf([&] { connection.Connect(); }),
            "Cannot load the client library (tried: libfbclient.so.2: has no function PQconnectdb)");
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(isLoaded("libfbclient.so.2"));

  db::postgreSqlClientNames() = realNames;
  connection.Connect();
  EXPECT_TRUE(connection.Connected());
  EXPECT_TRUE(isLoaded("libpq.so.5"));
}

}  // namespace
