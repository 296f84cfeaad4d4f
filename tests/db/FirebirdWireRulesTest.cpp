/*
 * Checks how Firebird attach names, attach and transaction parameter blocks are put together, and
 * how the client library's info answers and status vectors are read back. Most tests run a table
 * of cases through one rule and compare exact bytes or numbers, so a failure names the case that
 * broke. The small builders write out the expected or input bytes by hand, separately from the
 * functions under test. No test opens a connection or shares state with another, so they can run
 * in any order.
 */
#include "db/FirebirdWireRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/DbError.h"

namespace db {
namespace {

using namespace std::string_literals;

// A clumplet of a version 1 block: tag, one length byte, value.
std::string clumplet(char tag, const std::string& value) {
  // The cast keeps only the low eight bits of the size, so this holds for values of up to 255
  // bytes; longer ones need wideClumplet().
  return std::string(1, tag) + static_cast<char>(value.size()) + value;
}

// A clumplet of a version 2 block: tag, four length bytes least significant first, value.
std::string wideClumplet(char tag, const std::string& value) {
  std::string text(1, tag);
  for (int i = 0; i < 4; ++i) {
    // Shifting by 0, 8, 16 and 24 bits takes the length apart from its lowest byte up: a value of
    // 256 bytes gets the length bytes 00 01 00 00.
    text += static_cast<char>((value.size() >> (8 * i)) & 0xFF);
  }
  return text + value;
}

TEST(FirebirdWireRulesTest, AttachNameNamesHostAndPortOnlyWhenGiven) {
  struct Case {
    std::string host;
    int port;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", 0, "/var/lib/kru/KRU.FDB"},
      {"", 3051, "/var/lib/kru/KRU.FDB"},  // a port without a host is the local protocol's
      {"127.0.0.1", 0, "127.0.0.1:/var/lib/kru/KRU.FDB"},
      {"127.0.0.1", 3051, "127.0.0.1/3051:/var/lib/kru/KRU.FDB"},
  };
  for (const Case& c : cases) {
    ConnectionSettings settings;
    settings.Database = "/var/lib/kru/KRU.FDB";
    settings.HostName = c.host;
    settings.Port = c.port;
    // The port, when sent, stands between the host and the colon after a slash. Both inputs are
    // printed on failure because the path is the same in every case.
    EXPECT_EQ(attachName(settings), c.expected) << c.host << " " << c.port;
  }
}

TEST(FirebirdWireRulesTest, AttachParametersAreUserAndPasswordAloneWhileEverythingIsAscii) {
  // 300 bytes would not fit one length byte. The block is still expected to be version 1, because
  // an all-ASCII attach leaves the program out and its length must then not count.
  const std::string longProgram(300, 'p');
  // The s suffix makes each element a std::string, which the braced list needs to have a single
  // type.
  for (const std::string& program : {""s, "/opt/kru/RaduzizoKRU"s, longProgram}) {
    EXPECT_EQ(attachParameters("KRU", "SYSDBA", "pw", program), std::string(1, isc_dpb_version1) +
                                                                    clumplet(isc_dpb_user_name, "SYSDBA") +
                                                                    clumplet(isc_dpb_password, "pw"))
        << "program of " << program.size() << " bytes";
  }
}

TEST(FirebirdWireRulesTest, AnyTextBeyondAsciiMakesTheBlockUtf8AndNamesTheProgram) {
  struct Case {
    std::string name, user, password, program;
  };
  // Each row puts the high byte in a different argument, so a check that skipped one of the four
  // would fail its row. The database name counts too, although it is not itself written into the
  // block.
  const std::vector<Case> cases = {
      {"/srv/b\xC3\xA1se.fdb", "SYSDBA", "pw", "/opt/kru/cli"},
      {"KRU", "us\xC3\xA9r", "pw", "/opt/kru/cli"},
      {"KRU", "SYSDBA", "senha\xC3\xA7\xC3\xA3o", "/opt/kru/cli"},
      {"KRU", "SYSDBA", "pw", "/home/jo\xC3\xA3o/cli"},
      {"KRU", "SYSDBA", "\xFF", ""},  // not even UTF-8: still any byte at or above 0x80
  };
  for (const Case& c : cases) {
    // The UTF-8 flag is a clumplet without a value, just its tag and a zero length byte, and it
    // comes before the program name. In the last row the program is empty, and its clumplet is
    // still expected, with length 0.
    EXPECT_EQ(attachParameters(c.name, c.user, c.password, c.program),
              std::string(1, isc_dpb_version1) + clumplet(isc_dpb_user_name, c.user) +
                  clumplet(isc_dpb_password, c.password) + clumplet(isc_dpb_utf8_filename, "") +
                  clumplet(isc_dpb_process_name, c.program))
        << c.name << " " << c.user << " " << c.program;
  }
}

TEST(FirebirdWireRulesTest, ValuesLongerThanOneLengthByteTakeTheWideBlock) {
  // 255 is the largest length one byte can hold, so this pair of values pins the last size that
  // stays in version 1; 256 below is the first that does not.
  const std::string at255(255, 'a');
  EXPECT_EQ(attachParameters("KRU", at255, at255, ""), std::string(1, isc_dpb_version1) +
                                                           clumplet(isc_dpb_user_name, at255) +
                                                           clumplet(isc_dpb_password, at255));

  const std::string at256(256, 'b');
  // One long value changes the form of the whole block: the six bytes of "SYSDBA" get four length
  // bytes as well, since a block has one version for all its clumplets.
  EXPECT_EQ(attachParameters("KRU", "SYSDBA", at256, ""), std::string(1, isc_dpb_version2) +
                                                              wideClumplet(isc_dpb_user_name, "SYSDBA") +
                                                              wideClumplet(isc_dpb_password, at256));
  // The same with the long value in the user name, so that neither field alone decides.
  EXPECT_EQ(attachParameters("KRU", at256, "pw", ""), std::string(1, isc_dpb_version2) +
                                                          wideClumplet(isc_dpb_user_name, at256) +
                                                          wideClumplet(isc_dpb_password, "pw"));

  // A long program counts only when it is sent, that is when the block is UTF-8.
  const std::string program = "/home/jo\xC3\xA3o/" + std::string(300, 'd');
  // The program is 12 + 300 = 312 bytes long and the only long value here. Its two bytes beyond
  // ASCII make the block UTF-8, so it is sent, and its length then forces version 2.
  EXPECT_EQ(attachParameters("KRU", "SYSDBA", "pw", program),
            std::string(1, isc_dpb_version2) + wideClumplet(isc_dpb_user_name, "SYSDBA") +
                wideClumplet(isc_dpb_password, "pw") + wideClumplet(isc_dpb_utf8_filename, "") +
                wideClumplet(isc_dpb_process_name, program));
}

TEST(FirebirdWireRulesTest, ABlockLongerThanTheClientTakesIsRefused) {
  // The block's length goes to the client library as a short.
  const std::size_t fixed = 1 + 5 + 6 + 5;  // version, two tags with four length bytes, "SYSDBA"
  // The fixed part is 17 bytes, so a password of 32750 bytes gives exactly 32767, the largest
  // value of a signed 16-bit short. The password is far beyond 255 bytes, hence the four length
  // bytes in the sum.
  EXPECT_EQ(attachParameters("KRU", "SYSDBA", std::string(32767 - fixed, 'x'), "").size(), 32767u);
  try {
    // One byte more, a password of 32751 bytes, brings the block to 32768 and must throw instead
    // of returning a block.
    attachParameters("KRU", "SYSDBA", std::string(32768 - fixed, 'x'), "");
    FAIL() << "a block of 32768 bytes was accepted";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "User name and password are too long");
  }
}

TEST(FirebirdWireRulesTest, ReadCommittedIsTheOnlyTransactionWithParametersOfItsOwn) {
  // The comparison covers the order of the items as well as their presence, with the version byte
  // first.
  EXPECT_EQ(transactionParameters(tiReadCommitted),
            std::string({isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                         isc_tpb_nowait}));
  // An empty string stands for no parameters of its own, not even a version byte.
  EXPECT_EQ(transactionParameters(tiNone), "");
}

TEST(FirebirdWireRulesTest, NumbersComeLeastSignificantByteFirst) {
  struct Case {
    std::string bytes;
    std::int64_t value;
  };
  // Values with zero bytes carry the s suffix, since a plain literal would end at its first zero
  // and test an empty string. The row ending in 0x80 expects 2147483648: the top bit of a
  // four-byte number is not a sign. Two bytes 01 02 give 1 + 2 * 256 = 513.
  const std::vector<Case> cases = {
      {"", 0},
      {"\x05", 5},
      {"\xFF", 255},  // unsigned bytes
      {"\x01\x02", 0x0201},
      {"\x00\x00\x00\x80"s, 0x80000000},
      {"\x01\x00\x00\x00\x00\x00\x00\x01"s, 0x0100000000000001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(littleEndian(c.bytes), c.value) << c.bytes.size() << " bytes";
  }
}

TEST(FirebirdWireRulesTest, InfoNumberReadsTheValueOfItsItemOnly) {
  constexpr char kType = isc_info_sql_stmt_type;
  struct Case {
    std::string answer;
    int value;
  };
  // An answer is the item, two length bytes with the low one first, then the value. The rows cover
  // values of one, two, four and eight bytes, and answers that stop inside the length or the
  // value; where no value can be read the result is 0, not an error.
  const std::vector<Case> cases = {
      {std::string{kType, 4, 0, 1, 0, 0, 0, isc_info_end}, 1},
      {std::string{kType, 1, 0, 12, isc_info_end}, 12},
      {std::string{kType, 2, 0, 0x34, 0x12}, 0x1234},
      {std::string{kType, 8, 0, 3, 0, 0, 0, 9, 9, 9, 9}, 3},  // four bytes of a value count at most
      {std::string{kType, 4, 0, 7}, 7},                       // an answer cut short gives what it holds
      {std::string{isc_info_ods_version, 1, 0, 12}, 0},       // another item
      {std::string{isc_info_truncated}, 0},
      {std::string{kType, 1}, 0},
      {"", 0},
  };
  // The answers hold unprintable bytes, so a failure is told by the index of its row.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(infoNumber(cases[i].answer, kType), cases[i].value) << "case " << i;
  }
  // A buffer larger than its answer, passed whole: the twelve zero bytes after the value must not
  // change the result.
  const char ods[16] = {isc_info_ods_version, 1, 0, 13};
  EXPECT_EQ(infoNumber({ods, sizeof ods}, isc_info_ods_version), 13);
}

// The answer to isc_info_sql_records around the counters given.
std::string recordsAnswer(const std::string& counters) {
  // The second length byte is fixed at 0, so the counters may take up to 255 bytes together; the
  // four used below take 28. The length does not include the closing isc_info_end.
  return std::string{isc_info_sql_records, static_cast<char>(counters.size()), 0} + counters +
         std::string(1, isc_info_end);
}

std::string counter(char item, std::uint32_t count) {
  // A counter has the same layout as an info item: its code, the length 4 in two bytes, then the
  // count from its lowest byte. 300 becomes 2C 01 00 00, which makes seven bytes in all.
  std::string text{item, 4, 0};
  for (int i = 0; i < 4; ++i) {
    text += static_cast<char>((count >> (8 * i)) & 0xFF);
  }
  return text;
}

TEST(FirebirdWireRulesTest, ChangedRowsAddInsertedUpdatedAndDeletedButNotSelected) {
  // The four counts differ so that a sum shows which were added: 2 + 300 + 1 = 303, while counting
  // the selected rows too would give 310.
  const std::string selected = counter(isc_info_req_select_count, 7);
  const std::string inserted = counter(isc_info_req_insert_count, 2);
  const std::string updated = counter(isc_info_req_update_count, 300);
  const std::string deleted = counter(isc_info_req_delete_count, 1);
  struct Case {
    std::string answer;
    std::int64_t rows;
  };
  // A counter cut short adds nothing, unlike a value cut short in infoNumber(): in the row
  // announcing 14 bytes, the delete counter has one of its four bytes and only the 2 inserted rows
  // count. In the eight-byte row the fifth byte is 1, which is 2 to the power 32.
  const std::vector<Case> cases = {
      {recordsAnswer(selected + inserted + updated + deleted), 303},
      {recordsAnswer(selected), 0},
      {recordsAnswer(updated), 300},
      {recordsAnswer(""), 0},
      {recordsAnswer(deleted + inserted + updated + selected), 303},
      // A counter of eight bytes, the widest taken.
      {recordsAnswer(std::string{isc_info_req_insert_count, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0}), 0x100000000},
      // A counter wider than eight bytes ends the reading, as one that runs past the answer does.
      {recordsAnswer(inserted + std::string{isc_info_req_update_count, 9, 0} + std::string(9, '\x01')), 2},
      {std::string{isc_info_sql_records, 14, 0} + inserted + std::string{isc_info_req_delete_count, 4, 0, 1},
       2},
      {std::string{isc_info_sql_records, 7, 0} + inserted, 2},    // no isc_info_end
      {std::string{isc_info_sql_stmt_type, 4, 0} + inserted, 0},  // the answer to another item
      {"", 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(changedRows(cases[i].answer), cases[i].rows) << "case " << i;
  }
}

TEST(FirebirdWireRulesTest, StatementKindsTellWhatRunsWhatEndsTheTransactionAndWhatOpensACursor) {
  struct Case {
    int kind;
    bool allowed;
    bool endsTransaction;
    bool opensCursor;
  };
  // Each kind is checked against all three rules at once. A kind that is not allowed neither ends
  // the transaction nor opens a cursor, and that includes 0 and a number beyond the named kinds.
  const std::vector<Case> cases = {
      {isc_info_sql_stmt_select, true, false, true},
      {isc_info_sql_stmt_select_for_upd, true, false, true},
      {isc_info_sql_stmt_insert, true, false, false},
      {isc_info_sql_stmt_update, true, false, false},
      {isc_info_sql_stmt_delete, true, false, false},
      {isc_info_sql_stmt_ddl, true, false, false},
      {isc_info_sql_stmt_exec_procedure, true, false, false},
      {isc_info_sql_stmt_set_generator, true, false, false},
      {isc_info_sql_stmt_commit, true, true, false},
      {isc_info_sql_stmt_rollback, true, true, false},
      {isc_info_sql_stmt_savepoint, true, true, false},
      {isc_info_sql_stmt_start_trans, false, false, false},  // SET TRANSACTION
      {isc_info_sql_stmt_get_segment, false, false, false},
      {isc_info_sql_stmt_put_segment, false, false, false},
      {isc_info_sql_stmt_exec_procedure + 100, false, false, false},
      {0, false, false, false},  // no answer
  };
  for (const Case& c : cases) {
    // Three expectations share this row, so the trace tells which kind failed whichever of them it
    // was.
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    EXPECT_EQ(allowedStatementKind(c.kind), c.allowed);
    EXPECT_EQ(endsTransaction(c.kind), c.endsTransaction);
    EXPECT_EQ(opensCursor(c.kind), c.opensCursor);
  }
}

TEST(FirebirdWireRulesTest, TheStatusTellsAnErrorAndAConnectionLostAmongItsErrorsOnly) {
  static const char kText[] = "KRU.FDB";
  // A status vector carries a string as its address in an integer element. The array is static, so
  // the address stays valid for as long as the vectors use it.
  const auto text = reinterpret_cast<ISC_STATUS>(kText);
  struct Case {
    const char* what;
    std::vector<ISC_STATUS> status;
    bool failed;
    bool lost;
  };
  // A vector is a run of type and value pairs closed by isc_arg_end, except that isc_arg_cstring
  // takes three elements: type, length and address. A reader stepping by two past it would fall
  // out of step and miss the isc_conn_lost behind it. A code counts only directly after
  // isc_arg_gds, at any place in the chain, and not once the warnings begin.
  const std::vector<Case> cases = {
      {"success", {isc_arg_gds, 0, isc_arg_end}, false, false},
      {"network", {isc_arg_gds, isc_network_error, isc_arg_string, text, isc_arg_end}, true, true},
      {"read", {isc_arg_gds, isc_net_read_err, isc_arg_end}, true, true},
      {"write", {isc_arg_gds, isc_net_write_err, isc_arg_end}, true, true},
      {"lost", {isc_arg_gds, isc_lost_db_connection, isc_arg_end}, true, true},
      {"pipe", {isc_arg_gds, isc_conn_lost, isc_arg_end}, true, true},
      {"server", {isc_arg_gds, isc_net_server_shutdown, isc_arg_end}, true, true},
      {"database", {isc_arg_gds, isc_shutdown, isc_arg_string, text, isc_arg_end}, true, true},
      {"attachment", {isc_arg_gds, isc_att_shutdown, isc_arg_end}, true, true},
      {"handle", {isc_arg_gds, isc_bad_db_handle, isc_arg_end}, true, true},
      {"a statement's error",
       {isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_sqlerr, isc_arg_end},
       true,
       false},
      {"lost after another error",
       {isc_arg_gds, isc_io_error, isc_arg_string, text, isc_arg_gds, isc_net_read_err, isc_arg_end},
       true,
       true},
      {"lost after a counted string",
       {isc_arg_gds, isc_io_error, isc_arg_cstring, 3, text, isc_arg_gds, isc_conn_lost, isc_arg_end},
       true,
       true},
      {"a code as a number argument",
       {isc_arg_gds, isc_deadlock, isc_arg_number, isc_shutdown, isc_arg_end},
       true,
       false},
      {"lost only among the warnings",
       {isc_arg_gds, isc_deadlock, isc_arg_warning, isc_shutdown, isc_arg_end},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failed(c.status.data()), c.failed);
    EXPECT_EQ(lostConnection(c.status.data()), c.lost);
    // None of these errors is about a duplicate key, so every row also serves as a negative case
    // for keyAlreadyThere().
    EXPECT_FALSE(keyAlreadyThere(c.status.data()));
  }
}

TEST(FirebirdWireRulesTest, TellsAKeyThatIsThereAlreadyFromOtherFailures) {
  static const char kText[] = "PK_T";
  const auto text = reinterpret_cast<ISC_STATUS>(kText);
  // Two codes mean that the key is there: one for a primary or unique constraint, one for a unique
  // index. The other rows hold a different constraint's error, or the right code where it is a
  // warning or a plain number and must not count.
  const struct {
    const char* what;
    std::vector<ISC_STATUS> status;
    bool there;
  } cases[] = {
      {"a primary or unique key",
       {isc_arg_gds, isc_unique_key_violation, isc_arg_string, text, isc_arg_string, text, isc_arg_end},
       true},
      {"a unique index", {isc_arg_gds, isc_no_dup, isc_arg_string, text, isc_arg_end}, true},
      {"after another error", {isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_no_dup, isc_arg_end}, true},
      {"a check", {isc_arg_gds, isc_check_constraint, isc_arg_string, text, isc_arg_end}, false},
      {"only among the warnings",
       {isc_arg_gds, isc_deadlock, isc_arg_warning, isc_no_dup, isc_arg_end},
       false},
      {"as a number argument", {isc_arg_gds, isc_deadlock, isc_arg_number, isc_no_dup, isc_arg_end}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyAlreadyThere(c.status.data()), c.there) << c.what;
  }
}

}  // namespace
}  // namespace db
