// The Firebird client library is loaded at the first Firebird connect, by the names the driver is
// given; this process has not loaded it before the test, so a missing library is missing for real.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientLibrary.h"
#include "tests/db/FirebirdTestSupport.h"

namespace {

using dbtest::errorOf;
using dbtest::isLoaded;

TEST(FirebirdClientLibraryTest, ConnectFailsWhileTheLibraryIsMissingAndSucceedsOnceItIsFound) {
  const std::vector<std::string> realNames = db::firebirdClientNames();
  ASSERT_FALSE(isLoaded("libfbclient.so.2"));
  db::TZConnection connection;
  fbtest::useLocalProfile(connection);

  db::firebirdClientNames() = {"libfbclient-missing.so.2", "libfbclient-missing.so"};
  EXPECT_EQ(
      errorOf([&] { connection.Connect(); }),
      "Cannot load the client library (tried: libfbclient-missing.so.2: cannot open shared object file: "
      "No such file or directory; libfbclient-missing.so: cannot open shared object file: No such file "
      "or directory)");
  EXPECT_FALSE(connection.Connected());

  // A library that loads but is not the Firebird client is let go again, and the next name is tried.
  db::firebirdClientNames() = {"libpq.so.5", "libfbclient-missing.so"};
  EXPECT_EQ(errorOf([&] { connection.Connect(); }),
            "Cannot load the client library (tried: libpq.so.5: has no function isc_attach_database; "
            "libfbclient-missing.so: cannot open shared object file: No such file or directory)");
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(isLoaded("libpq.so.5"));

  // Past a library that lacks the functions to the real one.
  db::firebirdClientNames() = {"libpq.so.5", realNames.front()};
  connection.Connect();
  EXPECT_TRUE(connection.Connected());
  EXPECT_TRUE(isLoaded("libfbclient.so.2"));
  EXPECT_FALSE(isLoaded("libpq.so.5"));
  db::firebirdClientNames() = realNames;
}

}  // namespace
