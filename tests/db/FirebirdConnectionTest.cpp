// TZConnection on a real Firebird server: attach names, passwords of any bytes and length, the
// transaction started at attach, reuse and reconnect, and what ending a connection does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/FirebirdTestSupport.h"

namespace {

using dbtest::errorOf;
using fbtest::changeMetadata;
using fbtest::count;
using fbtest::countCommitted;
using fbtest::kPelDatabase;
using fbtest::run;
using fbtest::runAlone;
using fbtest::ScratchTable;
using fbtest::useLocalProfile;

const std::string kWrongPassword =
    "SQL Error:  Your user name and password are not defined. Ask your database administrator to set up a "
    "Firebird "
    "login.. Error Code: -902. Unsuccessful execution caused by a system error that precludes successful "
    "execution "
    "of subsequent statements";

// Connects as a user with a password and reports the error, "(no error)" when it connects.
std::string connectAs(const std::string& user, const std::string& password) {
  db::TZConnection connection;
  useLocalProfile(connection);
  connection.User = user;
  connection.Password = password;
  std::string error = errorOf([&] { connection.Connect(); });
  EXPECT_EQ(connection.Connected(), error == "(no error)");
  return error;
}

TEST(FirebirdConnectionTest, WrongPasswordIsRefusedAndTheNextConnectStartsAfresh) {
  db::TZConnection connection;
  useLocalProfile(connection);
  connection.Password += "x";
  EXPECT_EQ(errorOf([&] { connection.Connect(); }), kWrongPassword);
  EXPECT_FALSE(connection.Connected());
  connection.Password = testsupport::localPassword();
  connection.Connect();
  EXPECT_TRUE(connection.Connected());
}

// A password longer than 255 bytes does not fit a one-byte clumplet length. Cut to its length modulo 256,
// the test password with 256 bytes appended would be the right one, so a wrapped length would connect.
TEST(FirebirdConnectionTest, PasswordLongerThan255BytesIsNeitherCutNorWrapped) {
  const std::string password = testsupport::localPassword();
  EXPECT_EQ(connectAs("SYSDBA", password + std::string(256, 'x')), kWrongPassword);
  EXPECT_EQ(connectAs("SYSDBA", password + std::string(300, 'x')), kWrongPassword);
  // The attach call takes the length of the whole block as a signed 16-bit number.
  EXPECT_EQ(connectAs("SYSDBA", std::string(40000, 'x')), "User name and password are too long");
}

// Users of this test with passwords holding a blank, a quote and a backslash, one of them longer than a
// one-byte length can say.
class FirebirdPasswordTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string quoted;
    for (char c : GetParam()) {
      quoted += c == '\'' ? "''" : std::string(1, c);
    }
    changeMetadata("create user " + user_ + " password '" + quoted + "'");
  }
  void TearDown() override { changeMetadata("drop user " + user_); }

  const std::string user_ = fbtest::uniqueName("FBT_USER");
};

TEST_P(FirebirdPasswordTest, ExactPasswordConnectsAndANearMissDoesNot) {
  const std::string& password = GetParam();
  EXPECT_EQ(connectAs(user_, password), "(no error)");
  EXPECT_EQ(connectAs(user_, password.substr(0, password.size() - 1)), kWrongPassword);
  EXPECT_EQ(connectAs(user_, password.substr(0, 255)), password.size() > 255 ? kWrongPassword : "(no error)");
  std::string withoutBackslash = password;
  withoutBackslash.erase(withoutBackslash.find('\\'), 1);
  EXPECT_EQ(connectAs(user_, withoutBackslash), kWrongPassword);
}

INSTANTIATE_TEST_SUITE_P(BlankQuoteBackslash, FirebirdPasswordTest,
                         testing::Values("a b'c\\d", "a b'c\\d" + std::string(293, 'p')),
                         [](const auto& info) { return "Length" + std::to_string(info.param.size()); });

// With a host name the attach name is HostName/Port:Database; without one, Database alone, and the
// port takes no part.
TEST(FirebirdConnectionTest, AttachNameComesFromTheDatabaseUnlessAHostIsGiven) {
  db::TZConnection withoutHost;
  useLocalProfile(withoutHost);
  withoutHost.Port = 1;
  withoutHost.Connect();
  EXPECT_TRUE(withoutHost.Connected());

  db::TZConnection withHost;
  useLocalProfile(withHost);
  withHost.HostName = "127.0.0.1";
  withHost.Database = "C:\\inetpub\\wwwroot\\kru_local\\banco\\KRUWEB_PADRAO.DAT";
  withHost.Connect();
  EXPECT_TRUE(withHost.Connected());
  withHost.Port = 1;
  EXPECT_NE(errorOf([&] { withHost.Connect(); }).find("Unable to complete network request"),
            std::string::npos);
  EXPECT_FALSE(withHost.Connected());
}

// Connect with the settings unchanged keeps the attachment; changed settings end it as destruction
// would (committing) and attach anew, here to the other database.
TEST(FirebirdConnectionTest, ReusedWhileSettingsStayReconnectedWhenTheyChange) {
  ScratchTable kru("FBT_A", "att bigint");
  ScratchTable pel("FBT_A", "att bigint", kPelDatabase);
  const std::string recordAttachment = "insert into " + kru.name() + " (att) values (current_connection)";
  db::TZConnection connection;
  db::TZQuery query(connection);

  useLocalProfile(connection);
  connection.Connect();
  run(query, recordAttachment);
  useLocalProfile(connection);
  connection.Connect();
  run(query, recordAttachment);
  EXPECT_EQ(countCommitted("select distinct att from " + kru.name()), 1);
  const std::string liveRecorded =
      "select 1 from mon$attachments where mon$attachment_id in (select att from " + kru.name() + ")";
  EXPECT_EQ(countCommitted(liveRecorded), 1);
  EXPECT_EQ(count(query, recordAttachment), 0);

  useLocalProfile(connection, db::tiNone, kPelDatabase);
  connection.Connect();
  EXPECT_EQ(countCommitted(liveRecorded), 0);
  EXPECT_EQ(countCommitted("select att from " + kru.name()), 3);
  run(query, "insert into " + pel.name() + " (att) values (current_connection)");
  EXPECT_EQ(countCommitted("select att from " + pel.name(), kPelDatabase), 1);

  connection.Password += "x";
  EXPECT_EQ(errorOf([&] { connection.Connect(); }), kWrongPassword);
  EXPECT_FALSE(connection.Connected());
}

// The transaction started at attach: read committed, record version, no wait for tiReadCommitted; the
// client's default (concurrency, wait) for tiNone.
TEST(FirebirdConnectionTest, TransactionParametersFollowTheIsolationLevel) {
  const std::string modeAndTimeout =
      "select 1 from mon$transactions where mon$transaction_id = current_transaction and mon$isolation_mode "
      "= ";
  db::TZConnection readCommitted;
  useLocalProfile(readCommitted, db::tiReadCommitted);
  db::TZQuery first(readCommitted);
  EXPECT_EQ(count(first, modeAndTimeout + "2 and mon$lock_timeout = 0"), 1);

  db::TZConnection none;
  useLocalProfile(none, db::tiNone, kPelDatabase);
  db::TZQuery second(none);
  EXPECT_EQ(count(second, modeAndTimeout + "1 and mon$lock_timeout = -1"), 1);
}

// An attachment another one deleted from MON$ATTACHMENTS: the next statement fails as a lost connection,
// the component lets it go without throwing, and the statement after that runs on a new attachment.
TEST(FirebirdConnectionTest, AttachmentTheServerEndedIsLostAndTheNextStatementConnectsAfresh) {
  ScratchTable table("FBT_X", "att bigint");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  run(query, "insert into " + table.name() + " (att) values (current_connection)");
  runAlone("delete from mon$attachments where mon$attachment_id in (select att from " + table.name() + ")");

  try {
    run(query, "insert into " + table.name() + " (att) values (0)");
    ADD_FAILURE() << "the statement on the ended attachment succeeded";
  } catch (const db::ConnectionLost& lost) {
    EXPECT_EQ(std::string(lost.what()).rfind("SQL Error: ", 0), 0u) << lost.what();
  }
  EXPECT_FALSE(connection.Connected());

  run(query, "insert into " + table.name() + " (att) values (current_connection)");
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(countCommitted("select distinct att from " + table.name()), 2);
  EXPECT_EQ(countCommitted("select att from " + table.name() + " where att = 0"), 0);
}

// An attachment ended while the component waited is found dead at the next connect and replaced.
TEST(FirebirdConnectionTest, ConnectReplacesAnAttachmentTheServerEndedMeanwhile) {
  ScratchTable table("FBT_Y", "att bigint");
  db::TZConnection connection;
  useLocalProfile(connection);
  db::TZQuery query(connection);
  run(query, "insert into " + table.name() + " (att) values (current_connection)");
  connection.Connect();
  run(query, "insert into " + table.name() + " (att) values (current_connection)");
  EXPECT_EQ(countCommitted("select distinct att from " + table.name()), 1) << "a live attachment is kept";

  runAlone("delete from mon$attachments where mon$attachment_id in (select att from " + table.name() + ")");
  connection.Connect();
  run(query, "insert into " + table.name() + " (att) values (current_connection)");
  EXPECT_EQ(countCommitted("select distinct att from " + table.name()), 2);
}

}  // namespace
