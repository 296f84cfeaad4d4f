// The state link's SSL settings against the real server, which speaks SSL with a certificate for
// 127.0.0.1 and localhost from the test CA, and lets pop21 in over TCP only with SSL.
#include <gtest/gtest.h>

#include <string>

#include "tests/db/PostgreSqlTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCertificates.h"

namespace {

using dbtest::count;
using dbtest::errorOf;

constexpr const char* kEncrypted = "select * from pg_stat_ssl where pid = pg_backend_pid() and ssl";

class PostgreSqlSslTest : public ::testing::Test {
 protected:
  void SetUp() override { pgtest::clearLibPqEnvironment(); }

  // The state profile over TCP with the SSL settings given.
  void connect(const std::string& sslMode, const std::string& rootCert, const std::string& host = "127.0.0.1",
               const std::string& database = "pop11") {
    pgtest::useStateProfile(connection, database);
    connection.HostName = host;
    connection.SslMode = sslMode;
    connection.SslRootCert = rootCert;
    connection.Connect();
  }

  db::TZConnection connection;
  db::TZQuery query{connection};
};

TEST_F(PostgreSqlSslTest, VerifyFullWithTheTestCaConnectsEncrypted) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    connect("verify-full", testsupport::testCaFile(), host);
    EXPECT_EQ(count(query, kEncrypted), 1);
    EXPECT_EQ(connection.linkDescription(), "sslmode verify-full, encrypted (TLSv1.3)");
    connection.Disconnect();
  }
}

TEST_F(PostgreSqlSslTest, VerifyFullRefusesAnotherCaOrANameTheCertificateDoesNotHold) {
  EXPECT_NE(errorOf([&] {
              connect("verify-full", testsupport::otherCaFile());
            }).find("SSL error: certificate verify failed"),
            std::string::npos);
  EXPECT_FALSE(connection.Connected());
  // The server at 127.0.0.1 reached under a name its certificate does not hold.
  testsupport::ScopedEnvironment address("PGHOSTADDR", "127.0.0.1");
  const std::string refused =
      errorOf([&] { connect("verify-full", testsupport::testCaFile(), "kru.example"); });
  // libpq names the certificate's first name and counts the others: the test certificate's own list.
  EXPECT_NE(refused.find("server certificate for \"127.0.0.1\" (and 2 other names) does not match host name "
                         "\"kru.example\""),
            std::string::npos)
      << refused;
  // verify-ca checks the signer only.
  connect("verify-ca", testsupport::testCaFile(), "kru.example");
  EXPECT_EQ(count(query, kEncrypted), 1);
}

TEST_F(PostgreSqlSslTest, RequireEncryptsDisableDoesNotAndTheSslOnlyDatabaseRefusesDisable) {
  connect("require", "");
  EXPECT_EQ(count(query, kEncrypted), 1);
  EXPECT_EQ(connection.linkDescription(), "sslmode require, encrypted (TLSv1.3)");
  connect("disable", "");
  EXPECT_EQ(count(query, kEncrypted), 0);
  EXPECT_EQ(connection.linkDescription(), "sslmode disable, not encrypted");

  const std::string refused = errorOf([&] { connect("disable", "", "127.0.0.1", "pop21"); });
  EXPECT_NE(refused.find(
                "pg_hba.conf rejects connection for host \"127.0.0.1\", user \"kruweb\", database \"pop21\", "
                "no encryption"),
            std::string::npos)
      << refused;
  connect("verify-full", testsupport::testCaFile(), "127.0.0.1", "pop21");
  EXPECT_EQ(count(query, kEncrypted), 1);
}

TEST_F(PostgreSqlSslTest, NothingSetLeavesLibpqItsDefaultAndItsEnvironment) {
  // libpq's prefer: TCP encrypts as the server offers it, the socket cannot.
  connect("", "");
  EXPECT_EQ(count(query, kEncrypted), 1);
  EXPECT_EQ(connection.linkDescription(), "sslmode prefer, encrypted (TLSv1.3)");
  connect("", "", "");
  EXPECT_EQ(count(query, kEncrypted), 0);
  EXPECT_EQ(connection.linkDescription(), "sslmode prefer, not encrypted");

  testsupport::ScopedEnvironment mode("PGSSLMODE", "verify-full");
  testsupport::ScopedEnvironment rootCert("PGSSLROOTCERT", testsupport::otherCaFile());
  EXPECT_NE(errorOf([&] { connect("", ""); }).find("certificate verify failed"), std::string::npos);
  // Settings of the connection win over the environment.
  connect("verify-full", testsupport::testCaFile());
  EXPECT_EQ(count(query, kEncrypted), 1);
}

TEST_F(PostgreSqlSslTest, AnUnknownModeNeverReachesTheServer) {
  EXPECT_EQ(errorOf([&] { connect("verify_full", ""); }),
            "SQL Error: invalid sslmode value: \"verify_full\"");
}

}  // namespace
