#include "engine/ConnectionProfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "db/TZConnection.h"

namespace engine {
namespace {

TEST(StateCode, IsCutFromTheShownTextAtPositionSixForAtMostTwoCharacters) {
  const struct {
    std::string shown;
    std::string code;
  } cases[] = {
      {"AC - 68", "68"},  {"MS - 84", "84"}, {"RN - 84", "84"},
      {"", ""},           {"SP - ", ""},  // five characters: shorter than 6
      {"SP - 1", "1"},                    // the text ends after one
      {"XY - 123", "12"},                 // never more than two
      {"pop", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stateCode(c.shown), c.code) << '"' << c.shown << '"';
  }
}

TEST(ServerHost, IsTheAddressTrimmedAtBothEnds) {
  EXPECT_EQ(serverHost("  10.1.2.3 \t"), "10.1.2.3");
  EXPECT_EQ(serverHost("db server"), "db server");
  EXPECT_EQ(serverHost("   "), "");
  EXPECT_EQ(serverHost(""), "");
}

TEST(Profiles, StateLevelProfileNamesTheDatabaseByTheStateCodeAndGoesToTheTypedServer) {
  db::TZConnection connection;
  applyStateProfile(connection, "RN - 84", " 10.0.0.7 ", "state secret");
  EXPECT_EQ(connection.Database, "pop84");
  EXPECT_EQ(connection.Protocol, "postgresql-8");
  EXPECT_EQ(connection.Port, 5432);
  EXPECT_EQ(connection.User, "kruweb");
  EXPECT_EQ(connection.Password, "state secret");
  EXPECT_EQ(connection.HostName, "10.0.0.7");

  applyStateProfile(connection, "", "   ", "state secret");
  EXPECT_EQ(connection.Database, "pop");
  EXPECT_EQ(connection.HostName, "");
}

TEST(Profiles, LocalProfilesAttachByTheFixedNamesAndDropAnEarlierStateHost) {
  db::TZConnection product;
  applyStateProfile(product, "SP - 11", "10.0.0.7", "state secret");
  applyLocalProductProfile(product, "local secret");
  EXPECT_EQ(product.Database, "127.0.0.1:C:\\inetpub\\wwwroot\\kru_local\\banco\\KRUWEB_PADRAO.DAT");
  EXPECT_EQ(product.Protocol, "firebird-2.0");
  EXPECT_EQ(product.Port, 3050);
  EXPECT_EQ(product.User, "SYSDBA");
  EXPECT_EQ(product.Password, "local secret");
  EXPECT_EQ(product.HostName, "");

  db::TZConnection pel;
  applyLocalPelProfile(pel, "local secret");
  EXPECT_EQ(pel.Database, "127.0.0.1:C:\\inetpub\\wwwroot\\pel_local\\banco\\PELLOCAL.DAT");
  EXPECT_EQ(pel.Protocol, "firebird-2.0");
  EXPECT_EQ(pel.Port, 3050);
  EXPECT_EQ(pel.User, "SYSDBA");
  EXPECT_EQ(pel.Password, "local secret");
}

}  // namespace
}  // namespace engine
