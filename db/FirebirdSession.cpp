// The Firebird driver: one attachment with one transaction, started at attach and kept open. Each
// statement that succeeds is committed retaining the transaction; one that fails is left to the
// server's statement-level undo. Destruction commits, then detaches. Beside it, executeHeld() keeps
// transactions of their own open, only ever rolled back, for the locks a statement takes.
// A rehearsal never commits: its statements all stay in the one transaction, a failing one undone by
// the server alone, and destruction rolls everything back. Lines that would end that transaction are
// refused; DDL takes effect only at a commit, so what a line creates is not there for later lines.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/DbError.h"
#include "db/FirebirdClient.h"
#include "db/FirebirdWireRules.h"
#include "db/Session.h"
#include "platform/ProcessEnvironment.h"

namespace db {
namespace {

constexpr unsigned short kSqlDialect = 3;
constexpr const char* kNotInRehearsal = "Statement is not allowed in a rehearsal";

// The program as the server shows it among the attachments, in UTF-8; empty when the system cannot tell.
std::string processName() {
  try {
    return platform::executablePath();
  } catch (const std::exception&) {
    return {};
  }
}

// An XSQLDA with room for a number of variables and, once allocated, a buffer and a null indicator for
// each variable the server described.
class Sqlda {
 public:
  explicit Sqlda(int capacity) : storage_(std::make_unique<std::byte[]>(XSQLDA_LENGTH(capacity))) {
    get()->version = SQLDA_VERSION1;
    get()->sqln = static_cast<short>(capacity);
  }

  XSQLDA* get() const { return reinterpret_cast<XSQLDA*>(storage_.get()); }
  int capacity() const { return get()->sqln; }
  int described() const { return get()->sqld; }

  // Gives every described variable storage of its own; with asNull, marks each as SQL NULL.
  void allocate(bool asNull) {
    const int count = described();
    buffers_.assign(count, {});
    indicators_.assign(count, asNull ? -1 : 0);
    for (int i = 0; i < count; ++i) {
      XSQLVAR& variable = get()->sqlvar[i];
      const bool varying = (variable.sqltype & ~1) == SQL_VARYING;
      buffers_[i].resize(static_cast<std::size_t>(variable.sqllen) + (varying ? sizeof(short) : 0));
      variable.sqldata = buffers_[i].data();
      variable.sqlind = &indicators_[i];
      variable.sqltype |= 1;
    }
  }

  // Points every described variable at one of the texts, which must outlive the execution; the server
  // converts each to its parameter's type.
  void bindText(const std::vector<std::string>& values) {
    for (int i = 0; i < described() && i < static_cast<int>(values.size()); ++i) {
      XSQLVAR& variable = get()->sqlvar[i];
      variable.sqltype = SQL_TEXT | 1;
      variable.sqlscale = 0;
      variable.sqllen = static_cast<short>(values[i].size());
      variable.sqldata = const_cast<char*>(values[i].data());
      indicators_[i] = 0;
    }
  }

 private:
  std::unique_ptr<std::byte[]> storage_;
  std::vector<std::vector<char>> buffers_;
  std::vector<short> indicators_;
};

class Attachment {
 public:
  Attachment(const FirebirdClient& client, const std::string& name, const std::string& parameters)
      : client_(client) {
    ISC_STATUS_ARRAY status;
    client_.attach_database(status, 0, name.c_str(), &handle_, static_cast<short>(parameters.size()),
                            parameters.data());
    if (failed(status)) {
      throw DbError(client_.errorText(status));
    }
  }
  ~Attachment() {
    ISC_STATUS_ARRAY status;
    client_.detach_database(status, &handle_);
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  isc_db_handle* handle() { return &handle_; }

 private:
  const FirebirdClient& client_;
  isc_db_handle handle_ = 0;
};

// The connection's one transaction. Destroying it commits, and rolls back when the commit fails, so
// that the attachment can always be detached afterwards.
class Transaction {
 public:
  Transaction(const FirebirdClient& client, isc_db_handle* database, TZTransactIsolationLevel level,
              bool rehearsal)
      : client_(client),
        database_(database),
        parameters_(transactionParameters(level)),
        rehearsal_(rehearsal) {
    start();
  }
  ~Transaction() {
    if (handle_ == 0) {
      return;
    }
    ISC_STATUS_ARRAY status;
    if (rehearsal_) {
      client_.rollback_transaction(status, &handle_);
      return;
    }
    client_.commit_transaction(status, &handle_);
    if (failed(status)) {
      client_.rollback_transaction(status, &handle_);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  isc_tr_handle* handle() { return &handle_; }
  // A COMMIT or ROLLBACK statement ends the transaction and the client clears its handle.
  bool ended() const { return handle_ == 0; }

  // Starts the transaction again with the same parameters when a statement ended it.
  void restartIfEnded() {
    if (ended()) {
      start();
    }
  }

  // Commits the work of the statement just executed. When that fails, the statement's work is rolled
  // back: left pending it would make every later commit fail with the same error and would be
  // committed with the next statement that succeeds after all.
  void commitRetaining() {
    ISC_STATUS_ARRAY status;
    client_.commit_retaining(status, &handle_);
    if (failed(status)) {
      std::string text = client_.errorText(status);
      ISC_STATUS_ARRAY ignored;
      client_.rollback_retaining(ignored, &handle_);
      FirebirdClient::raise(status, std::move(text));
    }
  }

  // Undoes the work since the last commit and keeps the transaction open.
  void rollbackRetaining() noexcept {
    ISC_STATUS_ARRAY ignored;
    client_.rollback_retaining(ignored, &handle_);
  }

 private:
  void start() {
    ISC_STATUS_ARRAY status;
    client_.start_transaction(status, &handle_, 1, database_, static_cast<int>(parameters_.size()),
                              parameters_.empty() ? nullptr : parameters_.data());
    if (failed(status)) {
      FirebirdClient::raise(status, client_.errorText(status));
    }
  }

  const FirebirdClient& client_;
  isc_db_handle* database_;
  std::string parameters_;
  bool rehearsal_;
  isc_tr_handle handle_ = 0;
};

// A statement handle, dropped together with its cursor.
class StatementHandle {
 public:
  StatementHandle(const FirebirdClient& client, isc_db_handle* database) : client_(client) {
    ISC_STATUS_ARRAY status;
    client_.dsql_allocate_statement(status, database, &handle_);
    if (failed(status)) {
      FirebirdClient::raise(status, client_.errorText(status));
    }
  }
  ~StatementHandle() {
    ISC_STATUS_ARRAY status;
    client_.dsql_free_statement(status, &handle_, DSQL_drop);
  }
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;

  isc_stmt_handle* get() { return &handle_; }

 private:
  const FirebirdClient& client_;
  isc_stmt_handle handle_ = 0;
};

// How a statement is used: executed once while the caller's text lives on, so that it refers to that
// text (a long line is then not copied), or kept for later executions, or opened as a result set whose
// columns are described; the last two keep a copy of their text.
enum class StatementUse { Once, Kept, Rows };

// A prepared statement whose kind and input parameters have been checked. Its errors quote the
// statement as sent.
class Statement {
 public:
  Statement(std::shared_ptr<const FirebirdClient> client, isc_db_handle* database, isc_tr_handle* transaction,
            const StatementText& text, StatementUse use, bool rehearsal)
      : client_(std::move(client)),
        handle_(*client_, database),
        ownSql_(use == StatementUse::Once ? std::string() : text.sql),
        sql_(use == StatementUse::Once ? std::string_view(text.sql) : std::string_view(ownSql_)),
        input_(std::max(text.parameterCount, 1)),
        output_(1) {
    const bool describeColumns = use == StatementUse::Rows;
    ISC_STATUS_ARRAY status;
    // The client library takes a length of 0 as "up to the terminating NUL", which is the only way to
    // pass a statement longer than the length parameter can hold.
    const auto length = static_cast<unsigned short>(sql_.size() <= USHRT_MAX ? sql_.size() : 0);
    client_->dsql_prepare(status, transaction, handle_.get(), length, sql_.data(), kSqlDialect,
                          describeColumns ? output_.get() : nullptr);
    check(status);
    kind_ = readKind();
    if (!allowedStatementKind(kind_)) {
      throw DbError("Statement is not allowed");
    }
    if (rehearsal && endsTransaction(kind_)) {
      throw DbError(kNotInRehearsal);
    }
    client_->dsql_describe_bind(status, handle_.get(), SQLDA_VERSION1, input_.get());
    check(status);
    if (input_.described() != text.parameterCount) {
      throw DbError("Input parameter count is less then expected");
    }
    input_.allocate(true);
    if (describeColumns) {
      describeOutput();
    }
  }

  // Executes once with every parameter NULL; a select's cursor is then open.
  void execute(isc_tr_handle* transaction) {
    ISC_STATUS_ARRAY status;
    client_->dsql_execute(status, transaction, handle_.get(), SQLDA_VERSION1,
                          input_.described() > 0 ? input_.get() : nullptr);
    check(status);
  }

  // Executes once with the parameters set to the texts, one per parameter.
  void executeWithText(isc_tr_handle* transaction, const std::vector<std::string>& values) {
    if (static_cast<int>(values.size()) != input_.described()) {
      throw DbError("Input parameter count is less then expected");
    }
    input_.bindText(values);
    execute(transaction);
  }

  // The rows the executed statement inserted, updated and deleted.
  std::int64_t changedRows() { return db::changedRows(info(isc_info_sql_records)); }

  bool hasCursor() const { return opensCursor(kind_); }

  // Fetches the next row; false at the end of the result.
  bool fetch() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS result = client_->dsql_fetch(status, handle_.get(), SQLDA_VERSION1, output_.get());
    if (result == 100) {
      return false;
    }
    check(status);
    return true;
  }

  // Fetches the next row with every column as text: CHAR and VARCHAR columns only. False at the end.
  bool fetchText(std::vector<std::optional<std::string>>& row) {
    if (!fetch()) {
      return false;
    }
    row.clear();
    for (int i = 0; i < output_.described(); ++i) {
      const XSQLVAR& variable = output_.get()->sqlvar[i];
      if (*variable.sqlind == -1) {
        row.emplace_back();
      } else if ((variable.sqltype & ~1) == SQL_VARYING) {
        short length = 0;
        std::memcpy(&length, variable.sqldata, sizeof length);
        row.emplace_back(std::string(variable.sqldata + sizeof length, static_cast<std::size_t>(length)));
      } else if ((variable.sqltype & ~1) == SQL_TEXT) {
        row.emplace_back(std::string(variable.sqldata, static_cast<std::size_t>(variable.sqllen)));
      } else {
        throw DbError("Column " + std::to_string(i + 1) + " is not text");
      }
    }
    return true;
  }

 private:
  void check(const ISC_STATUS* status) const {
    if (failed(status)) {
      constexpr std::string_view kQuote = " The SQL: ";
      constexpr std::string_view kEnd = "; ";
      std::string text = client_->errorText(status);
      text.reserve(text.size() + kQuote.size() + sql_.size() + kEnd.size());
      text += kQuote;
      text += sql_;
      text += kEnd;
      FirebirdClient::raise(status, std::move(text));
    }
  }

  // The answer to one information item about the statement: the item, a two-byte length and the value;
  // empty when the server does not answer that item.
  std::string info(char item) {
    char answer[64] = {};
    ISC_STATUS_ARRAY status;
    client_->dsql_sql_info(status, handle_.get(), 1, &item, sizeof answer, answer);
    check(status);
    return answer[0] == item ? std::string(answer, sizeof answer) : std::string();
  }

  int readKind() { return infoNumber(info(isc_info_sql_stmt_type), isc_info_sql_stmt_type); }

  void describeOutput() {
    if (output_.described() > output_.capacity()) {
      output_ = Sqlda(output_.described());
      ISC_STATUS_ARRAY status;
      client_->dsql_describe(status, handle_.get(), SQLDA_VERSION1, output_.get());
      check(status);
    }
    output_.allocate(false);
  }

  std::shared_ptr<const FirebirdClient> client_;
  StatementHandle handle_;
  const std::string ownSql_;
  const std::string_view sql_;  // NUL-terminated: a std::string's text
  int kind_ = 0;
  Sqlda input_;
  Sqlda output_;
};

class FirebirdResultSet final : public ResultSet {
 public:
  explicit FirebirdResultSet(std::unique_ptr<Statement> statement)
      : statement_(std::move(statement)), atEnd_(!statement_->hasCursor()) {}

  int recordCount() override {
    while (!atEnd_) {
      if (statement_->fetch()) {
        ++count_;
      } else {
        atEnd_ = true;
      }
    }
    return count_;
  }

  std::vector<std::vector<std::optional<std::string>>> textRows() override {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (std::vector<std::optional<std::string>> row; !atEnd_;) {
      if (statement_->fetchText(row)) {
        rows.push_back(row);
        ++count_;
      } else {
        atEnd_ = true;
      }
    }
    return rows;
  }

 private:
  std::unique_ptr<Statement> statement_;
  bool atEnd_;
  int count_ = 0;
};

// The ODS major version of the attached database; nothing when the attachment cannot be asked. Firebird 3
// opens only ODS 12, Firebird 4 and later only 13 and above, so it tells the server's generation too.
std::optional<int> odsMajorVersion(const FirebirdClient& client, isc_db_handle* database) noexcept {
  const char item = isc_info_ods_version;
  char answer[16] = {};
  ISC_STATUS_ARRAY status;
  client.database_info(status, database, 1, &item, sizeof answer, answer);
  if (failed(status)) {
    return std::nullopt;
  }
  return infoNumber({answer, sizeof answer}, item);
}

// A client library before Firebird 4 cannot take the types that Firebird 4 brought, and a line returning
// one fails with "Data type unknown". Such a client asks a server of 4 or later for their legacy forms
// (bigint, double precision, time and timestamp without time zone) for the whole attachment. The attach
// parameters cannot carry the request, as the server's version is known only once attached, and a
// Firebird 3 server must be attached exactly as ever.
void askForLegacyTypes(const FirebirdClient& client, isc_db_handle* database, isc_tr_handle* transaction) {
  if (client.majorVersion() >= 4 || odsMajorVersion(client, database).value_or(0) < 13) {
    return;
  }
  for (const char* sql : {"set bind of int128 to legacy", "set bind of decfloat to legacy",
                          "set bind of time zone to legacy"}) {
    ISC_STATUS_ARRAY status;
    client.dsql_execute_immediate(status, database, transaction, 0, sql, kSqlDialect, nullptr);
    if (failed(status)) {
      FirebirdClient::raise(status, client.errorText(status));
    }
  }
}

class FirebirdSession final : public Session {
 public:
  FirebirdSession(std::shared_ptr<const FirebirdClient> client, const ConnectionSettings& settings)
      : client_(std::move(client)),
        attachment_(*client_, attachName(settings),
                    attachParameters(attachName(settings), settings.User, settings.Password, processName())),
        transaction_(*client_, attachment_.handle(), settings.TransactIsolationLevel, settings.Rehearsal),
        rehearsal_(settings.Rehearsal) {
    askForLegacyTypes(*client_, attachment_.handle(), transaction_.handle());
  }

  std::int64_t execute(StatementText& text, RowCount rowCount) override {
    transaction_.restartIfEnded();
    Statement statement(client_, attachment_.handle(), transaction_.handle(), text, StatementUse::Once,
                        rehearsal_);
    statement.execute(transaction_.handle());
    const std::int64_t rows = rowCount == RowCount::Wanted ? statement.changedRows() : 0;
    if (rehearsal_) {
      if (transaction_.ended()) {
        throw RehearsalEnded("SQL Error: the statement ended the rehearsal's transaction");
      }
      return rows;
    }
    if (transaction_.ended()) {
      transaction_.restartIfEnded();
    } else {
      transaction_.commitRetaining();
    }
    return rows;
  }

  void executeWithRow(StatementText& text, const CompanionRow& row) override {
    transaction_.restartIfEnded();
    Statement statement(client_, attachment_.handle(), transaction_.handle(), text, StatementUse::Once,
                        rehearsal_);
    statement.execute(transaction_.handle());
    if (rehearsal_) {
      return;
    }
    // A line that ended the transaction itself has committed or undone its work already; its row then
    // goes in a transaction of its own.
    transaction_.restartIfEnded();
    try {
      companionStatement(row).executeWithText(transaction_.handle(), row.values);
    } catch (const ConnectionLost&) {
      throw;
    } catch (const KeyAlreadyThere& e) {
      transaction_.rollbackRetaining();
      throw CompanionRowPresent(e.what());
    } catch (const DbError& e) {
      transaction_.rollbackRetaining();
      throw CompanionRowFailed(e.what());
    }
    transaction_.commitRetaining();
  }

  void executeHeld(const StatementText& text) override {
    if (rehearsal_) {
      throw DbError(kNotInRehearsal);
    }
    // Started as a rehearsal's, it is only ever rolled back: what it wrote is never seen elsewhere.
    auto held = std::make_unique<Transaction>(*client_, attachment_.handle(), tiReadCommitted, true);
    Statement(client_, attachment_.handle(), held->handle(), text, StatementUse::Once, false)
        .execute(held->handle());
    held_.push_back(std::move(held));
  }

  void releaseHeld() noexcept override { held_.clear(); }

  bool alive() noexcept override { return odsMajorVersion(*client_, attachment_.handle()).has_value(); }

  std::string clientLibrary() const override { return client_->library.description(); }

  std::unique_ptr<ResultSet> open(const StatementText& text) override {
    transaction_.restartIfEnded();
    auto statement = std::make_unique<Statement>(client_, attachment_.handle(), transaction_.handle(), text,
                                                 StatementUse::Rows, rehearsal_);
    statement->execute(transaction_.handle());
    transaction_.restartIfEnded();
    return std::make_unique<FirebirdResultSet>(std::move(statement));
  }

 private:
  // The companion row's insert, prepared the first time a row of its table and columns comes and kept
  // for the rows after it: one prepare per pass, not one per line.
  Statement& companionStatement(const CompanionRow& row) {
    std::string sql = companionInsert(row, [](std::size_t) { return std::string("?"); });
    if (companion_ == nullptr || companionSql_ != sql) {
      companion_.reset();
      companion_ = std::make_unique<Statement>(client_, attachment_.handle(), transaction_.handle(),
                                               StatementText{sql, static_cast<int>(row.columns.size())},
                                               StatementUse::Kept, rehearsal_);
      companionSql_ = std::move(sql);
    }
    return *companion_;
  }

  // Declared in this order so that destruction drops the prepared insert, commits, rolls the held
  // transactions back, then detaches, then lets the library go.
  std::shared_ptr<const FirebirdClient> client_;
  Attachment attachment_;
  std::vector<std::unique_ptr<Transaction>> held_;
  Transaction transaction_;
  const bool rehearsal_;
  std::string companionSql_;
  std::unique_ptr<Statement> companion_;
};

}  // namespace

std::unique_ptr<Session> connectFirebird(const ConnectionSettings& settings) {
  return std::make_unique<FirebirdSession>(FirebirdClient::shared(), settings);
}

}  // namespace db
