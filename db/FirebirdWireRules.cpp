/*
 * Turns connection settings into the byte blocks sent to the Firebird client and reads the answers
 * and status vectors that come back. The functions share no state and work from their arguments
 * alone. attachName() builds the name that attachParameters() then checks for non-ASCII text, and
 * littleEndian() decodes the lengths and values for both answer readers.
 */
#include "db/FirebirdWireRules.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>

#include "db/DbError.h"

namespace db {

namespace {

bool holdsNonAscii(const std::string& text) {
  // A plain char may be signed: 0xC3 would then be -61 and never reach 0x80.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string attachName(const ConnectionSettings& settings) {
  // Without a host the port is ignored too. Host db1, port 3051 and database /data/a.fdb give
  // db1/3051:/data/a.fdb.
  if (settings.HostName.empty()) {
    return settings.Database;
  }
  std::string name = settings.HostName;
  if (settings.Port != 0) {
    name += "/" + std::to_string(settings.Port);
  }
  return name + ":" + settings.Database;
}

std::string attachParameters(const std::string& name, const std::string& user, const std::string& password,
                             const std::string& program) {
  const bool utf8 =
      holdsNonAscii(name) || holdsNonAscii(user) || holdsNonAscii(password) || holdsNonAscii(program);
  // The program's path enters the block only with utf8, so only then may its length force the wide
  // form.
  const bool wide =
      user.size() > UCHAR_MAX || password.size() > UCHAR_MAX || (utf8 && program.size() > UCHAR_MAX);
  std::string parameters(1, static_cast<char>(wide ? isc_dpb_version2 : isc_dpb_version1));
  auto add = [&](char tag, const std::string& value) {
    parameters += tag;
    const int lengthBytes = wide ? 4 : 1;
    // Low byte first: a wide length of 300 (0x012C) is written as 2C 01 00 00.
    for (int i = 0; i < lengthBytes; ++i) {
      parameters += static_cast<char>((value.size() >> (8 * i)) & 0xFF);
    }
    parameters += value;
  };
  add(isc_dpb_user_name, user);
  add(isc_dpb_password, password);
  if (utf8) {
    add(isc_dpb_utf8_filename, {});
    add(isc_dpb_process_name, program);
  }
  // The limit covers the version byte, tags and lengths too: a wide block of user and password
  // alone has 32767 - 11 = 32756 bytes left for both texts.
  if (parameters.size() > SHRT_MAX) {
    throw DbError("User name and password are too long");
  }
  return parameters;
}

std::string transactionParameters(TZTransactIsolationLevel level) {
  if (level == tiReadCommitted) {
    return {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
  }
  return {};
}

// Bytes 2C 01 give 44 + 256 = 300; no bytes give 0. Pass at most 8 bytes, since a shift by 64 is
// undefined. The unsigned cast keeps a byte such as 0xFF from spreading its sign over the higher
// bits.
std::int64_t littleEndian(std::string_view bytes) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= static_cast<std::int64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

int infoNumber(std::string_view answer, char item) {
  if (answer.size() < 3 || answer[0] != item) {
    return 0;
  }
  // substr() stops at the answer's end, so a value cut short is read from the bytes present.
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(littleEndian(answer.substr(1, 2))), 4);
  return static_cast<int>(littleEndian(answer.substr(3, length)));
}

std::int64_t changedRows(std::string_view answer) {
  if (answer.empty() || answer[0] != isc_info_sql_records) {
    return 0;
  }
  // The min keeps substr() from throwing on an answer shorter than its three-byte header.
  const std::string_view counters = answer.substr(std::min<std::size_t>(answer.size(), 3));
  std::int64_t rows = 0;
  for (std::size_t at = 0; at + 3 <= counters.size() && counters[at] != isc_info_end;) {
    const auto length = static_cast<std::size_t>(littleEndian(counters.substr(at + 1, 2)));
    // More than 8 bytes would not fit littleEndian(). Rows summed before the break are still
    // returned.
    if (length > 8 || at + 3 + length > counters.size()) {
      break;
    }
    const char counter = counters[at];
    if (counter == isc_info_req_insert_count || counter == isc_info_req_update_count ||
        counter == isc_info_req_delete_count) {
      rows += littleEndian(counters.substr(at + 3, length));
    }
    at += 3 + length;
  }
  return rows;
}

bool allowedStatementKind(int kind) noexcept {
  switch (kind) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_ddl:
    case isc_info_sql_stmt_exec_procedure:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
    case isc_info_sql_stmt_select_for_upd:
    case isc_info_sql_stmt_set_generator:
    case isc_info_sql_stmt_savepoint:
      return true;
    default:
      return false;
  }
}

bool endsTransaction(int kind) noexcept {
  return kind == isc_info_sql_stmt_commit || kind == isc_info_sql_stmt_rollback ||
         kind == isc_info_sql_stmt_savepoint;
}

bool opensCursor(int kind) noexcept {
  return kind == isc_info_sql_stmt_select || kind == isc_info_sql_stmt_select_for_upd;
}

namespace {

// Whether the status holds one of the error codes before its warnings.
template <std::size_t N>
bool holdsError(const ISC_STATUS* status, const ISC_STATUS (&codes)[N]) noexcept {
  // Clusters of an argument type and its value; a counted string takes one more place.
  for (const ISC_STATUS* at = status; *at != isc_arg_end && *at != isc_arg_warning;
       at += *at == isc_arg_cstring ? 3 : 2) {
    // Only after isc_arg_gds is at[1] an error code; another argument's value could equal one by
    // chance.
    if (*at == isc_arg_gds && std::find(std::begin(codes), std::end(codes), at[1]) != std::end(codes)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool lostConnection(const ISC_STATUS* status) noexcept {
  static constexpr ISC_STATUS kLost[] = {isc_network_error,      isc_net_read_err, isc_net_write_err,
                                         isc_lost_db_connection, isc_conn_lost,    isc_net_server_shutdown,
                                         isc_shutdown,           isc_att_shutdown, isc_bad_db_handle};
  // The search goes past the first error, so a code further down the chain is found too.
  return holdsError(status, kLost);
}

bool keyAlreadyThere(const ISC_STATUS* status) noexcept {
  static constexpr ISC_STATUS kDuplicate[] = {isc_unique_key_violation, isc_no_dup};
  return holdsError(status, kDuplicate);
}

}  // namespace db
