// The PostgreSQL driver: one libpq connection that always has a read-committed transaction open.
// A statement that succeeds is committed at once and the next transaction begun; one that fails is
// rolled back before its error goes to the caller. A failure that leaves the connection unusable is
// ConnectionLost. How each line is sent and committed: the table at the head of PostgreSqlTextRules.h.
// A rehearsal commits nothing: every statement runs inside a savepoint of the one transaction, released
// when it succeeds and rolled back to when it fails, and closing the connection rolls everything back.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/CompanionRow.h"
#include "db/DbError.h"
#include "db/PostgreSqlClient.h"
#include "db/PostgreSqlErrorText.h"
#include "db/PostgreSqlTextRules.h"
#include "db/Session.h"

namespace db {
namespace {

constexpr const char* kBegin = "BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kCommitAndChain = "COMMIT AND CHAIN";
// What follows a line in the simple query that also commits it. The line break ends a trailing "--"
// comment of the line; the text holds no quote, "$" or "*/", so it cannot close anything the line left
// open.
constexpr std::string_view kCommitAfterLine = "\n;COMMIT AND CHAIN";
constexpr const char* kCommitAndBegin = "COMMIT; BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kRolledBackInstead = "SQL Error: the transaction was rolled back instead of committed";
constexpr const char* kRollbackAndBegin = "ROLLBACK; BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kLineSavepoint = "SAVEPOINT raduzizo_line";
constexpr const char* kReleaseLine = "RELEASE SAVEPOINT raduzizo_line";
constexpr const char* kUndoLine = "ROLLBACK TO SAVEPOINT raduzizo_line; RELEASE SAVEPOINT raduzizo_line";
constexpr const char* kLeftRehearsal = "SQL Error: the statement ended the rehearsal's transaction";
// The companion row's insert, prepared once per connection.
constexpr const char* kRowStatement = "raduzizo_row";

// The SQLSTATE of COMMIT AND CHAIN when no transaction is open: the line itself ended it.
constexpr std::string_view kNoActiveTransaction = "25P01";
// The SQLSTATE of a text the server could not parse.
constexpr std::string_view kSyntaxError = "42601";
// The SQLSTATE of a prepared statement that is not there (a line ran DEALLOCATE or DISCARD ALL).
constexpr std::string_view kNoPreparedStatement = "26000";
// COMMIT AND CHAIN came with server 12.
constexpr int kFirstServerWithChain = 120000;
// At most this much is sent ahead of its answers: lines, and bytes of their statements.
constexpr std::size_t kMaxLinesAhead = 256;
constexpr std::size_t kMaxBytesAhead = std::size_t{4} << 20;

// Server notices (a BEGIN inside a transaction, IF NOT EXISTS skips) are not errors, and this layer
// writes nothing of its own; libpq would print them on stderr.
void ignoreNotice(void*, const char*) {}

// libpq's error verbosity while one query's results are read: terse for a long statement, whose error
// text is then built from the result's fields (longStatement()), else as it was.
class ErrorVerbosity {
 public:
  ErrorVerbosity(const PostgreSqlClient& pq, PGconn* connection, std::string_view sql)
      : pq_(pq), connection_(connection), changed_(longStatement(sql)) {
    if (changed_) {
      old_ = pq_.setErrorVerbosity(connection_, PQERRORS_TERSE);
    }
  }
  ~ErrorVerbosity() {
    if (changed_) {
      pq_.setErrorVerbosity(connection_, old_);
    }
  }
  ErrorVerbosity(const ErrorVerbosity&) = delete;
  ErrorVerbosity& operator=(const ErrorVerbosity&) = delete;

 private:
  const PostgreSqlClient& pq_;
  PGconn* connection_;
  const bool changed_;
  PGVerbosity old_ = PQERRORS_DEFAULT;
};

// A text with a suffix after it for as long as this lives.
class Appended {
 public:
  Appended(std::string& text, std::string_view suffix) : text_(text), size_(text.size()) { text_ += suffix; }
  ~Appended() { text_.resize(size_); }
  Appended(const Appended&) = delete;
  Appended& operator=(const Appended&) = delete;

 private:
  std::string& text_;
  const std::size_t size_;
};

class PostgreSqlResultSet final : public ResultSet {
 public:
  PostgreSqlResultSet(std::shared_ptr<const PostgreSqlClient> pq, Result result)
      : pq_(std::move(pq)), result_(std::move(result)) {}

  // libpq has already read every row of the result.
  int recordCount() override { return pq_->ntuples(result_.get()); }

  std::vector<std::vector<std::optional<std::string>>> textRows() override {
    std::vector<std::vector<std::optional<std::string>>> rows(static_cast<std::size_t>(recordCount()));
    for (int row = 0; row < recordCount(); ++row) {
      for (int column = 0; column < pq_->nfields(result_.get()); ++column) {
        rows[row].push_back(
            pq_->getisnull(result_.get(), row, column) != 0
                ? std::nullopt
                : std::optional<std::string>(std::string(pq_->getvalue(result_.get(), row, column),
                                                         pq_->getlength(result_.get(), row, column))));
      }
    }
    return rows;
  }

 private:
  std::shared_ptr<const PostgreSqlClient> pq_;
  Result result_;
};

class PostgreSqlSession final : public Session {
 public:
  PostgreSqlSession(std::shared_ptr<const PostgreSqlClient> pq, Connection connection, bool rehearsal,
                    bool pipeline)
      : pq_(std::move(pq)),
        connection_(std::move(connection)),
        pipelineSetting_(pipeline),
        abilities_(abilitiesOf(*pq_, connection_.get(), rehearsal, pipeline)) {}

  ~PostgreSqlSession() override = default;
  PostgreSqlSession(const PostgreSqlSession&) = delete;
  PostgreSqlSession& operator=(const PostgreSqlSession&) = delete;

  static SessionAbilities abilitiesOf(const PostgreSqlClient& pq, const PGconn* connection, bool rehearsal,
                                      bool pipeline) {
    const bool chains = pq.serverVersion(connection) >= kFirstServerWithChain;
    return {.rehearsal = rehearsal,
            .chains = chains,
            .pipelines = chains && pq.hasPipelineMode(),
            .sendsAhead = pipeline && !rehearsal && pq.hasPipelineMode()};
  }

  bool sendAhead(const StatementText& statement, const CompanionRow* row, std::string& whyNot) override {
    whyNot.clear();
    if (!abilities_.sendsAhead) {
      return false;
    }
    const SendAhead verdict = db::sendAhead(statement);
    if (verdict != SendAhead::Yes) {
      whyNot = sendAheadReason(verdict);
      return false;
    }
    if (holdsNul(statement.sql) || (row != nullptr && std::ranges::any_of(row->values, holdsNul))) {
      whyNot = "it holds a NUL byte";
      return false;
    }
    if (row != nullptr && !rowReady(*row)) {
      if (!ahead_.empty()) {
        whyNot = "its journal row's insert is not prepared on this connection yet";
        return false;
      }
      leavePipeline();
      restoringAfterFailure([&] { prepareRow(*row); });
    }
    if (!sendSegment(statement, row)) {
      // Nothing more goes on a connection that took no more: its answers say why.
      whyNot = "the connection took no more";
      return false;
    }
    return true;
  }

  bool aheadFull() const noexcept override {
    return ahead_.size() >= kMaxLinesAhead || bytesAhead_ >= kMaxBytesAhead;
  }

  void nextAnswer() override { answer(); }

  std::string sendingDescription() const override {
    if (abilities_.sendsAhead) {
      return "lines sent ahead of their answers, each committed on its own (at most " +
             std::to_string(kMaxLinesAhead) + " lines and " + std::to_string(kMaxBytesAhead >> 20) +
             " MiB in flight)";
    }
    if (abilities_.rehearsal) {
      return "one line at a time: a rehearsal";
    }
    return pipelineSetting_
               ? "one line at a time: the client library has no pipeline mode (libpq 14 and later)"
               : "one line at a time: the setting Pipeline is off";
  }

  std::int64_t execute(StatementText& statement, RowCount /*rowCount*/) override {
    return send(statement, nullptr);
  }

  void executeWithRow(StatementText& statement, const CompanionRow& row) override { send(statement, &row); }

  bool alive() noexcept override {
    try {
      leavePipeline();
    } catch (const DbError&) {
      return false;
    }
    const Result answer = wrap(pq_->exec(connection(), ""));
    return pq_->resultStatus(answer.get()) == PGRES_EMPTY_QUERY && pq_->status(connection()) == CONNECTION_OK;
  }

  std::string linkDescription() const override { return db::linkDescription(*pq_, connection()); }
  std::string clientLibrary() const override { return pq_->library.description(); }

  std::unique_ptr<ResultSet> open(const StatementText& statement) override {
    refuseNulByte(statement);
    leavePipeline();
    if (abilities_.rehearsal) {
      return std::make_unique<PostgreSqlResultSet>(pq_, rehearsed(statement));
    }
    return restoringAfterFailure([&] {
      Result result = runAlone(statement);
      requireSuccess(result, statement.sql);
      return std::make_unique<PostgreSqlResultSet>(pq_, std::move(result));
    });
  }

 private:
  // A line's failure inside a path, before its work is rolled back: the text it is thrown with, and
  // whether its row failed rather than the line.
  struct PathFailure {
    std::string text;
    bool row = false;
  };

  // What a path that did not fail leaves: the rows the line changed, whether the transaction open now is
  // to be replaced by a fresh one, and the path to send the line by once more when it did not run.
  struct Sent {
    std::int64_t rows = 0;
    bool beginAnew = false;
    std::optional<LinePath> instead;

    static Sent done(std::int64_t rows, bool beginAnew = false) { return {rows, beginAnew, std::nullopt}; }
    static Sent notRun(LinePath instead) { return {0, true, instead}; }
  };

  std::int64_t send(StatementText& statement, const CompanionRow* row) {
    refuseNulByte(statement);
    if (!ahead_.empty()) {
      throw DbError("SQL Error: a statement was executed while answers to the lines sent ahead were unread");
    }
    const LinePath first = linePath(statement, row, abilities_);
    if (first == LinePath::SentAhead) {
      // Alone in the pipeline: sent and answered at once, its connection left in pipeline mode for the
      // next.
      std::string whyNot;
      if (sendAhead(statement, row, whyNot)) {
        return answer();
      }
    }
    leavePipeline();
    if (abilities_.sendsAhead && db::sendAhead(statement.sql) == SendAhead::SessionState) {
      // A DEALLOCATE may take the companion row's insert away.
      rowUnknown_ = rowPrepared_;
    }
    return restoringAfterFailure([&] {
      for (LinePath path = first == LinePath::SentAhead ? linePath(statement, row, withoutAhead()) : first;
           ;) {
        const Sent sent = sendBy(path, statement, row);
        if (sent.beginAnew) {
          beginAnew();
        }
        if (!sent.instead) {
          return sent.rows;
        }
        path = *sent.instead;
      }
    });
  }

  SessionAbilities withoutAhead() const {
    SessionAbilities abilities = abilities_;
    abilities.sendsAhead = false;
    return abilities;
  }

  // The paths of the table in PostgreSqlTextRules.h but SentAhead (sendAhead()).
  Sent sendBy(LinePath path, StatementText& statement, const CompanionRow* row) {
    switch (path) {
      case LinePath::SentAhead:
      case LinePath::Rehearsed:
        return Sent::done(rowsChanged(rehearsed(statement)));
      case LinePath::GluedWithCommit:
      case LinePath::GluedWithRow:
        return executeGlued(statement, row);
      case LinePath::Pipelined:
        return row == nullptr ? executeChained(statement, nullptr) : executeChainedWithRow(statement, *row);
      case LinePath::AloneThenRow:
        return executeAloneWithRow(statement, *row);
      case LinePath::Alone:
        break;
    }
    return executeAlone(statement);
  }

  // Runs a path. After its failure the failed work is rolled back and the next transaction opened
  // (beginAnew()), then the failure is thrown; when the connection breaks only then, it is thrown as
  // lost, with the client's reason after it.
  template <class Path>
  std::invoke_result_t<Path> restoringAfterFailure(Path&& path) {
    try {
      return path();
    } catch (PathFailure& failure) {
      if (!lost()) {
        try {
          beginAnew();
        } catch (const ConnectionLost& restart) {
          throw ConnectionLost(failure.text + "\n" + restart.what());
        } catch (const DbError&) {
          // The connection still answers: the failure is what the caller hears of.
        }
      }
      if (failure.row && !lost()) {
        throw CompanionRowFailed(std::move(failure.text));
      }
      raise(*pq_, connection(), std::move(failure.text));
    }
  }

  // One line sent ahead and not yet answered.
  struct InFlight {
    bool row;
    std::size_t bytes;
  };

  static bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

  // Whether the companion row's insert is prepared as this row needs it. After a line that may have
  // taken it away, the server is asked.
  bool rowReady(const CompanionRow& row) {
    if (rowUnknown_ && ahead_.empty()) {
      leavePipeline();
      const Result held = control("select 1 from pg_prepared_statements where name = 'raduzizo_row'");
      if (!succeeded(held)) {
        raise(*pq_, connection(), sqlErrorText(*pq_, connection(), held.get()));
      }
      rowPrepared_ = pq_->ntuples(held.get()) > 0;
      rowUnknown_ = false;
    }
    return !rowUnknown_ && rowPrepared_ && companionInsert(row, [](std::size_t column) {
                                             return "$" + std::to_string(column + 1);
                                           }) == preparedRowSql_;
  }

  // A line sent ahead: whatever transaction the line before it left (open, done or failed) ended, a
  // read-committed one begun, the line, its row, COMMIT, the next transaction begun, and a sync. A
  // failure makes the server skip the rest up to the sync; the next line's ROLLBACK ends the failed
  // transaction. The socket is non-blocking: libpq sends what the socket takes and reads the answers
  // whenever it cannot write, so a full send buffer never waits on a full receive buffer.
  bool sendSegment(const StatementText& statement, const CompanionRow* row) {
    if (!inPipeline_) {
      if (pq_->enterPipelineMode(connection()) == 0) {
        return false;
      }
      inPipeline_ = true;
      pq_->setnonblocking(connection(), 1);
    }
    const std::vector<const char*> nulls = nullParameters(statement);
    if (!(sendControl("ROLLBACK") && sendControl(kBegin) && sendStatement(statement, nulls) &&
          (row == nullptr || sendRow(*row)) && sendControl("COMMIT") && sendControl(kBegin) &&
          pq_->pipelineSync(connection()) != 0)) {
      return false;
    }
    ahead_.push_back({row != nullptr, statement.sql.size()});
    bytesAhead_ += statement.sql.size();
    return true;
  }

  // Reads the answers of the oldest line sent ahead, then handles its outcome as its path alone would.
  std::int64_t answer() {
    if (ahead_.empty()) {
      throw DbError("SQL Error: no line sent ahead is waiting for its answer");
    }
    const InFlight line = ahead_.front();
    ahead_.pop_front();
    bytesAhead_ -= line.bytes;
    const Result ended = lastResult();
    const Result begun = lastResult();
    const Result result = lastResult();
    const Result inserted = line.row ? lastResult() : wrap(nullptr);
    const Result commit = lastResult();
    const Result next = lastResult();
    const Result sync = this->next();
    const bool synced = pq_->resultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
    for (const Result* step : {&ended, &begun}) {
      if (!succeeded(*step)) {
        failAhead(*step);
      }
    }
    if (!succeeded(result)) {
      failAhead(result);
    }
    if (line.row && !succeeded(inserted)) {
      if (sqlState(inserted) == kNoPreparedStatement) {
        rowPrepared_ = false;
      }
      failAhead(inserted, true);
    }
    if (!succeeded(commit)) {
      failAhead(commit);
    }
    if (std::string_view(pq_->cmdStatus(commit.get())) != "COMMIT") {
      restoreOnLeave_ = true;
      throw DbError(kRolledBackInstead);
    }
    if (!succeeded(next) || !synced) {
      failAhead(succeeded(next) ? sync : next);
    }
    restoreOnLeave_ = false;
    return rowsChanged(result);
  }

  // A line sent ahead failed: the next line's ROLLBACK, or leaving the pipeline, ends its transaction.
  [[noreturn]] void failAhead(const Result& result, bool row = false) {
    restoreOnLeave_ = true;
    std::string text = sqlErrorText(*pq_, connection(), result.get());
    if (row && !lost()) {
      throw CompanionRowFailed(std::move(text));
    }
    raise(*pq_, connection(), std::move(text));
  }

  // Back to one query at a time, every answer read, with a read-committed transaction open.
  void leavePipeline() {
    if (!inPipeline_) {
      return;
    }
    inPipeline_ = false;
    pq_->setnonblocking(connection(), 0);
    pq_->exitPipelineMode(connection());
    if (restoreOnLeave_ && !lost()) {
      restoreOnLeave_ = false;
      beginAnew();
    }
  }

  PGconn* connection() const noexcept { return connection_.get(); }
  Result wrap(PGresult* result) const { return Result(result, ResultClearer{pq_->clear}); }
  bool lost() const noexcept { return pq_->status(connection()) == CONNECTION_BAD; }

  static std::vector<const char*> nullParameters(const StatementText& statement) {
    return std::vector<const char*>(static_cast<std::size_t>(statement.parameterCount), nullptr);
  }

  static void refuseNulByte(const StatementText& statement) {
    // libpq sends C strings: the server would get only the part before the byte.
    if (statement.sql.find('\0') != std::string::npos) {
      throw DbError("SQL Error: the statement holds a NUL byte, which PostgreSQL cannot receive");
    }
  }

  // Sends the statement with every parameter bound as an untyped NULL (type left to the server).
  bool sendStatement(const StatementText& statement, const std::vector<const char*>& nulls) {
    return pq_->sendQueryParams(connection(), statement.sql.c_str(), statement.parameterCount, nullptr,
                                nulls.data(), nullptr, nullptr, 0) != 0;
  }

  // The next result. The statement lines carry no COPY data: a COPY from the client is ended with an
  // error, and what a COPY to the client sends is read and dropped. When the COPY cannot be ended
  // (the connection broke), there is no result: the connection's message tells why.
  Result next() {
    Result result = wrap(pq_->getResult(connection()));
    while (result && (pq_->resultStatus(result.get()) == PGRES_COPY_IN ||
                      pq_->resultStatus(result.get()) == PGRES_COPY_OUT)) {
      if (pq_->resultStatus(result.get()) == PGRES_COPY_IN) {
        if (pq_->putCopyEnd(connection(), "a statement line carries no COPY data") != 1) {
          return wrap(nullptr);
        }
      } else {
        char* row = nullptr;
        int length = 0;
        while ((length = pq_->getCopyData(connection(), &row, 0)) > 0) {
          pq_->freemem(row);
        }
        if (length == -2) {
          return wrap(nullptr);
        }
      }
      result = wrap(pq_->getResult(connection()));
    }
    return result;
  }

  // Reads every result of one query and keeps the last, or the first failure: the server's error, or
  // its reason for ending the connection rather than libpq's word that it closed.
  Result lastResult() {
    Result kept = next();
    while (Result later = next()) {
      if (succeeded(kept)) {
        kept = std::move(later);
      }
    }
    return kept;
  }

  bool succeeded(const Result& result) const noexcept {
    const ExecStatusType status = pq_->resultStatus(result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
  }

  // `sql` is the text of the query the result answers, for its error's cursor display.
  void requireSuccess(const Result& result, std::string_view sql = {}) {
    if (!succeeded(result)) {
      fail(result, sql);
    }
  }

  // A commit that answers ROLLBACK, without an error of its own, ended a transaction that had failed.
  void requireCommitted(const Result& commit) {
    if (std::string_view(pq_->cmdStatus(commit.get())) != "COMMIT") {
      throw PathFailure{kRolledBackInstead};
    }
  }

  // One simple query when there are no parameters, so that a text of several statements runs whole.
  Result runAlone(const StatementText& statement) {
    const ErrorVerbosity verbosity(*pq_, connection(), statement.sql);
    const bool sent = statement.parameterCount == 0 ? pq_->sendQuery(connection(), statement.sql.c_str()) != 0
                                                    : sendStatement(statement, nullParameters(statement));
    return sent ? lastResult() : wrap(nullptr);
  }

  // The rows a statement inserted, updated or deleted, from its command tag; 0 for any other
  // statement (libpq counts a select's rows too).
  std::int64_t rowsChanged(const Result& result) const {
    if (!commandIsOneOf(pq_->cmdStatus(result.get()), {"INSERT", "UPDATE", "DELETE", "MERGE"})) {
      return 0;
    }
    const std::string_view count = pq_->cmdTuples(result.get());
    std::int64_t rows = 0;
    std::from_chars(count.data(), count.data() + count.size(), rows);
    return rows;
  }

  // Two round trips: the statement, then COMMIT and BEGIN together, which never carries anything of
  // the committed transaction over. For a text of several statements, for COPY, and where the library
  // or the server cannot chain.
  Sent executeAlone(const StatementText& statement) {
    const Result result = runAlone(statement);
    requireSuccess(result, statement.sql);
    const Result commit = control(kCommitAndBegin);
    requireSuccess(commit);
    requireCommitted(commit);
    return Sent::done(rowsChanged(result));
  }

  // One round trip when the line succeeds: the line, the companion row's insert when there is one, and
  // COMMIT AND CHAIN, as one simple query, which runs each statement only when the ones before it
  // succeeded; a failure takes a second round trip to roll back. The line comes first and whole, so a
  // message that points into it reads as for the line alone. A line that the server cannot parse as it
  // stands (unfinished, or ending inside a quote or comment) would have its message point past it or
  // quote what follows it; as a text that does not parse runs nothing, it is sent again alone for its own
  // message. The row's values are plain (plainValue), so even after a quote the line left open the text
  // after the line cannot parse.
  Sent executeGlued(StatementText& statement, const CompanionRow* row) {
    const std::string suffix =
        row == nullptr
            ? std::string(kCommitAfterLine)
            : "\n;" +
                  companionInsert(*row, [&](std::size_t column) { return "'" + row->values[column] + "'"; }) +
                  ";" + kCommitAndChain;
    std::vector<Result> results;
    std::vector<Result>::iterator failure;
    {
      // The rest goes after the line in the line's own buffer, for as long as the query's results are read
      // and its error is told: a long line is not copied once more.
      const Appended glued(statement.sql, suffix);
      {
        const ErrorVerbosity verbosity(*pq_, connection(), statement.sql);
        if (pq_->sendQuery(connection(), statement.sql.c_str()) != 0) {
          while (Result result = next()) {
            results.push_back(std::move(result));
          }
        }
      }
      if (results.empty()) {
        fail(wrap(nullptr));
      }
      failure = std::find_if(results.begin(), results.end(),
                             [&](const Result& result) { return !succeeded(result); });
      if (failure == results.end()) {
        // Before the commit's result, the line's; none for a line of only comments, which never comes
        // with a row.
        return afterCommit(row != nullptr || results.size() > 1 ? &results.front() : nullptr, results.back());
      }
      if (failure == results.begin() && !(unparsed(*failure) && !lost())) {
        fail(*failure, statement.sql);
      }
    }
    if (failure == results.begin()) {
      return Sent::notRun(row == nullptr ? LinePath::Alone : LinePath::AloneThenRow);
    }
    if (row != nullptr && failure == results.begin() + 1) {
      failRow(*failure);
    }
    // The line succeeded and its commit did not.
    return afterCommit(&results.front(), *failure);
  }

  std::string_view sqlState(const Result& result) const {
    const char* state = pq_->resultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return state != nullptr ? state : "";
  }

  // Refused by the parser: a syntax error with a position in the query text. One raised while a
  // function runs a text of its own points into that text instead, and the line may have done
  // something before it.
  bool unparsed(const Result& result) const {
    return sqlState(result) == kSyntaxError &&
           pq_->resultErrorField(result.get(), PG_DIAG_STATEMENT_POSITION) != nullptr;
  }

  // One round trip when the statement succeeds: the statement, the companion row's insert when there is
  // one, and COMMIT AND CHAIN in one pipeline, which commits and opens the next transaction, still read
  // committed. After a failure the server skips the rest up to the sync point, and a second round trip
  // rolls back and begins anew.
  Sent executeChained(const StatementText& statement, const CompanionRow* row) {
    const std::vector<const char*> nulls = nullParameters(statement);
    Result result = wrap(nullptr);
    Result inserted = wrap(nullptr);
    Result commit = wrap(nullptr);
    {
      const ErrorVerbosity verbosity(*pq_, connection(), statement.sql);
      pq_->enterPipelineMode(connection());
      const bool sent = sendStatement(statement, nulls) && (row == nullptr || sendRow(*row)) &&
                        sendControl(kCommitAndChain) && pq_->pipelineSync(connection());
      if (sent) {
        result = lastResult();
        if (row != nullptr) {
          inserted = lastResult();
        }
        commit = lastResult();
        next();  // the sync point
      }
      pq_->exitPipelineMode(connection());
    }
    requireSuccess(result, statement.sql);
    if (row != nullptr && !succeeded(inserted)) {
      failRow(inserted);
    }
    return afterCommit(&result, commit);
  }

  // executeChained() with the companion row's insert prepared. A line that took the prepared insert away
  // had both rolled back: once more with it prepared again; a line that takes it away each time fails
  // then.
  Sent executeChainedWithRow(const StatementText& statement, const CompanionRow& row) {
    prepareRow(row);
    try {
      return executeChained(statement, &row);
    } catch (const PathFailure& failure) {
      if (!failure.row || rowPrepared_) {
        throw;
      }
    }
    beginAnew();
    prepareRow(row);
    return executeChained(statement, &row);
  }

  // Prepares the companion row's insert, its values as parameters of no stated type so that the server
  // takes each as its column's, unless it is prepared already: one round trip for the first line of a
  // connection, none for the lines after it.
  void prepareRow(const CompanionRow& row) {
    const std::string sql =
        companionInsert(row, [](std::size_t column) { return "$" + std::to_string(column + 1); });
    if (rowPrepared_ && sql == preparedRowSql_) {
      return;
    }
    if (rowPrepared_) {
      control("DEALLOCATE raduzizo_row");
      rowPrepared_ = false;
    }
    const Result prepared = wrap(
        pq_->prepare(connection(), kRowStatement, sql.c_str(), static_cast<int>(row.values.size()), nullptr));
    if (!succeeded(prepared)) {
      failRow(prepared);
    }
    preparedRowSql_ = sql;
    rowPrepared_ = true;
  }

  bool sendRow(const CompanionRow& row) {
    std::vector<const char*> values;
    for (const std::string& value : row.values) {
      values.push_back(value.c_str());
    }
    return pq_->sendQueryPrepared(connection(), kRowStatement, static_cast<int>(values.size()), values.data(),
                                  nullptr, nullptr, 0) != 0;
  }

  // Two round trips: the statement alone, then its row's insert with COMMIT and BEGIN (commitWithRow()).
  Sent executeAloneWithRow(const StatementText& statement, const CompanionRow& row) {
    requireSuccess(runAlone(statement), statement.sql);
    commitWithRow(row);
    return Sent::done(0);
  }

  // After a statement that succeeded on its own: the companion row's insert, COMMIT and BEGIN in one
  // round trip, the row's values as constants. The server stops at the first failure, so the commit
  // runs only after the row went in.
  void commitWithRow(const CompanionRow& row) {
    const std::string insert =
        companionInsert(row, [&](std::size_t column) { return stringLiteral(row.values[column]); });
    for (const std::string& value : row.values) {
      if (value.find('\0') != std::string::npos) {
        throw PathFailure{"SQL Error: a value of the row holds a NUL byte", true};
      }
    }
    if (pq_->sendQuery(connection(), (insert + ";" + kCommitAndBegin).c_str()) == 0) {
      fail(wrap(nullptr));
    }
    Result inserted = next();
    Result commit = wrap(nullptr);
    if (succeeded(inserted)) {
      commit = next();
    }
    while (next()) {
    }
    if (!succeeded(inserted)) {
      failRow(inserted);
    }
    requireSuccess(commit);
    requireCommitted(commit);
  }

  // The statement succeeded and its row did not go in: both are rolled back.
  [[noreturn]] void failRow(const Result& inserted) {
    if (sqlState(inserted) == kNoPreparedStatement) {
      rowPrepared_ = false;
    }
    throw PathFailure{sqlErrorText(*pq_, connection(), inserted.get()), true};
  }

  // After a line that succeeded and the COMMIT AND CHAIN that followed it: the rows the line changed,
  // once the next line has a fresh read-committed transaction to run in. `line` is null for a text of
  // only comments.
  Sent afterCommit(const Result* line, const Result& commit) {
    const std::int64_t rows = line != nullptr ? rowsChanged(*line) : 0;
    if (!succeeded(commit)) {
      if (sqlState(commit) != kNoActiveTransaction || lost()) {
        fail(commit);
      }
      // The line ended the transaction itself (COMMIT, ROLLBACK, END, ABORT): its outcome stands, and
      // the next transaction begins.
      return Sent::done(rows, true);
    }
    requireCommitted(commit);
    return Sent::done(rows, line != nullptr && !keepsTransactionCharacteristics(pq_->cmdStatus(line->get())));
  }

  bool sendControl(const char* statement) {
    return pq_->sendQueryParams(connection(), statement, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  }

  // Sends transaction control statements in one round trip and returns the first failure's result,
  // else the first result; no result when the connection broke meanwhile.
  Result control(const char* statements) {
    if (pq_->sendQuery(connection(), statements) == 0) {
      return wrap(nullptr);
    }
    Result first = next();
    while (Result later = next()) {
      if (succeeded(first) && !succeeded(later)) {
        first = std::move(later);
      }
    }
    return lost() ? wrap(nullptr) : std::move(first);
  }

  // Ends whatever transaction is open, committing nothing, and opens the next one: the one place that
  // brings back "a transaction is open" after a path left none, or one not to be used.
  void beginAnew() {
    const Result restart = control(kRollbackAndBegin);
    if (!succeeded(restart)) {
      raise(*pq_, connection(), sqlErrorText(*pq_, connection(), restart.get()));
    }
  }

  // A rehearsal's statement, alone inside a savepoint: released when it succeeded, rolled back to when
  // it failed, so that the transaction goes on with the work of the statements before it. A statement
  // that ended the transaction took the savepoint with it; the work before it may then be committed,
  // and nothing may run after it: RehearsalEnded.
  Result rehearsed(const StatementText& statement) {
    requireRehearsalStep(control(kLineSavepoint));
    Result result = runAlone(statement);
    if (!succeeded(result)) {
      std::string text = sqlErrorText(*pq_, connection(), result.get(), statement.sql);
      if (lost()) {
        throw ConnectionLost(std::move(text));
      }
      requireRehearsalStep(control(kUndoLine));
      throw DbError(std::move(text));
    }
    requireRehearsalStep(control(kReleaseLine));
    return result;
  }

  void requireRehearsalStep(const Result& step) {
    if (!succeeded(step)) {
      if (lost()) {
        throw ConnectionLost(sqlErrorText(*pq_, connection(), step.get()));
      }
      throw RehearsalEnded(kLeftRehearsal);
    }
  }

  // The failure of a path's step, its work to be rolled back (restoringAfterFailure()).
  [[noreturn]] void fail(const Result& result, std::string_view sql = {}) {
    throw PathFailure{sqlErrorText(*pq_, connection(), result.get(), sql)};
  }

  std::shared_ptr<const PostgreSqlClient> pq_;
  Connection connection_;
  const bool pipelineSetting_;
  const SessionAbilities abilities_;
  // The lines sent ahead and not yet answered, oldest first, with their statements' bytes; whether the
  // connection is in pipeline mode, and whether the last line answered in it left a failed transaction.
  std::deque<InFlight> ahead_;
  std::size_t bytesAhead_ = 0;
  bool inPipeline_ = false;
  bool restoreOnLeave_ = false;
  // Whether a line may have taken the companion row's insert away since it was prepared.
  bool rowUnknown_ = false;
  // The companion row's insert as prepared under kRowStatement, and whether it still is.
  std::string preparedRowSql_;
  bool rowPrepared_ = false;
};

}  // namespace

std::unique_ptr<Session> connectPostgreSql(const ConnectionSettings& settings) {
  std::shared_ptr<const PostgreSqlClient> pq = PostgreSqlClient::shared();
  Connection connection = openConnection(*pq, settings);
  if (pq->status(connection.get()) != CONNECTION_OK) {
    throw DbError(sqlErrorText(*pq, connection.get(), nullptr));
  }
  pq->setNoticeProcessor(connection.get(), ignoreNotice, nullptr);
  Result begin(pq->exec(connection.get(), kBegin), ResultClearer{pq->clear});
  if (pq->resultStatus(begin.get()) != PGRES_COMMAND_OK) {
    throw DbError(sqlErrorText(*pq, connection.get(), begin.get()));
  }
  return std::make_unique<PostgreSqlSession>(std::move(pq), std::move(connection), settings.Rehearsal,
                                             settings.Pipeline);
}

}  // namespace db
