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
// What follows a line in the simple query that also commits it and begins the next transaction anew, so
// that nothing a line set for its own transaction outlives it. The line break ends a trailing "--"
// comment of the line; the text holds no quote, "$" or "*/", so it cannot close anything the line left
// open.
constexpr std::string_view kCommitAfterLine = "\n;COMMIT;BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kRolledBackInstead = "SQL Error: the transaction was rolled back instead of committed";
constexpr const char* kRollbackAndBegin = "ROLLBACK; BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kLineSavepoint = "SAVEPOINT raduzizo_line";
constexpr const char* kReleaseLine = "RELEASE SAVEPOINT raduzizo_line";
constexpr const char* kUndoLine = "ROLLBACK TO SAVEPOINT raduzizo_line; RELEASE SAVEPOINT raduzizo_line";
constexpr const char* kLeftRehearsal = "SQL Error: the statement ended the rehearsal's transaction";
// The SQLSTATE of a text the server could not parse.
constexpr std::string_view kSyntaxError = "42601";
// The SQLSTATEs of an insert into a transaction that takes no writes, and of a key that is there already.
constexpr std::string_view kReadOnlyTransaction = "25006";
constexpr std::string_view kUniqueViolation = "23505";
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
        abilities_(abilitiesOf(*pq_, rehearsal, pipeline)) {}

  ~PostgreSqlSession() override = default;
  PostgreSqlSession(const PostgreSqlSession&) = delete;
  PostgreSqlSession& operator=(const PostgreSqlSession&) = delete;

  static SessionAbilities abilitiesOf(const PostgreSqlClient& pq, bool rehearsal, bool pipeline) {
    return {.rehearsal = rehearsal,
            .pipelines = pq.hasPipelineMode(),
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
    if (std::ranges::any_of(ahead_, [](const InFlight& line) { return line.answered; })) {
      whyNot = "the lines before it are sent once more one at a time: the session took no journal row";
      return false;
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
  // whether the line failed, its row, or its row because the row's key was there already.
  struct PathFailure {
    enum Kind { Line, Row, RowPresent };
    std::string text;
    Kind kind = Line;
  };

  // What a path that did not fail leaves: the rows the line changed, whether the transaction open now is
  // to be replaced by a fresh one, and the path to send the line by once more when it did not run.
  struct Sent {
    std::int64_t rows = 0;
    bool beginAnew = false;
    std::optional<LinePath> instead;
    // Whether the line goes the path `instead` without its row.
    bool withoutRow = false;

    static Sent done(std::int64_t rows, bool beginAnew = false) {
      return {rows, beginAnew, std::nullopt, false};
    }
    static Sent notRun(LinePath instead, bool withoutRow = false) { return {0, true, instead, withoutRow}; }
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
    return sendOnce(statement, row,
                    first == LinePath::SentAhead ? linePath(statement, row, withoutAhead()) : first);
  }

  // The line by `path`, and once more by the path the first one names when the line did not run there.
  std::int64_t sendOnce(StatementText& statement, const CompanionRow* row, LinePath path) {
    return restoringAfterFailure([&] {
      for (;;) {
        const Sent sent = sendBy(path, statement, row);
        if (sent.beginAnew) {
          beginAnew();
        }
        if (!sent.instead) {
          return sent.rows;
        }
        path = *sent.instead;
        row = sent.withoutRow ? nullptr : row;
      }
    });
  }

  SessionAbilities withoutAhead() const {
    SessionAbilities abilities = abilities_;
    abilities.sendsAhead = false;
    return abilities;
  }

  // The paths of the table in PostgreSqlTextRules.h but SentAhead, which send() takes itself
  // (sendAhead()) and never hands on: a line that was not sent ahead goes by its path without it.
  Sent sendBy(LinePath path, StatementText& statement, const CompanionRow* row) {
    switch (path) {
      case LinePath::SentAhead:
        throw DbError("SQL Error: a line to be sent ahead was to be sent alone");
      case LinePath::Rehearsed:
        return Sent::done(rowsChanged(rehearsed(statement)));
      case LinePath::GluedWithCommit:
        return executeGlued(statement);
      case LinePath::Pipelined:
        return executePipelined(statement, row);
      case LinePath::Alone:
        break;
    }
    return executeAlone(statement, row);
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
      if (failure.kind == PathFailure::RowPresent && !lost()) {
        throw CompanionRowPresent(std::move(failure.text));
      }
      if (failure.kind == PathFailure::Row && !lost()) {
        throw CompanionRowFailed(std::move(failure.text));
      }
      raise(*pq_, connection(), std::move(failure.text));
    }
  }

  // The statements a line is sent as, in their order (statementsOf()).
  enum class Step { Row, Line, Commit, Begin };

  // One line sent ahead and not yet answered: its statements (statementsOf()) after the ROLLBACK and
  // BEGIN that open them, and the results of all of them and of the sync once they are read ahead of
  // their turn (answered).
  struct InFlight {
    StatementText statement;
    std::optional<CompanionRow> row;
    std::vector<Step> steps;
    bool answered = false;
    std::vector<Result> results = {};
  };

  static bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

  // A line sent ahead: whatever transaction the line before it left (open, done or failed) ended, a
  // read-committed one begun, the line's statements (statementsOf(): the row's insert before the line,
  // or in a transaction of its own after the line's commit; COMMIT and the next transaction begun), and
  // a sync. A failure makes the server skip the rest up to the sync, so a line whose row fails first
  // does not run and nothing of a line or row that failed is committed; the next line's ROLLBACK ends
  // the failed transaction. The socket is non-blocking: libpq sends what the socket takes and reads the
  // answers whenever it cannot write, so a full send buffer never waits on a full receive buffer.
  bool sendSegment(const StatementText& statement, const CompanionRow* row) {
    if (!inPipeline_) {
      if (pq_->enterPipelineMode(connection()) == 0) {
        return false;
      }
      inPipeline_ = true;
      pq_->setnonblocking(connection(), 1);
    }
    InFlight line{statement, row != nullptr ? std::optional<CompanionRow>(*row) : std::nullopt,
                  statementsOf(statement, row)};
    const std::vector<const char*> nulls = nullParameters(statement);
    bool sent = sendControl("ROLLBACK") && sendControl(kBegin);
    for (const Step step : line.steps) {
      sent = sent && (step == Step::Line  ? sendStatement(statement, nulls)
                      : step == Step::Row ? sendRow(*row)
                                          : sendControl(step == Step::Commit ? "COMMIT" : kBegin));
    }
    if (!sent || pq_->pipelineSync(connection()) == 0) {
      return false;
    }
    bytesAhead_ += statement.sql.size();
    ahead_.push_back(std::move(line));
    return true;
  }

  // The results of a line sent ahead: the ROLLBACK's, the BEGIN's, one for each of its steps, the sync.
  std::vector<Result> readAnswers(const InFlight& line) {
    std::vector<Result> results;
    for (std::size_t i = 0; i < line.steps.size() + 2; ++i) {
      results.push_back(lastResult());
    }
    results.push_back(next());
    return results;
  }

  // Reads the answers of the oldest line sent ahead, then handles its outcome as its path alone would.
  std::int64_t answer() {
    if (ahead_.empty()) {
      throw DbError("SQL Error: no line sent ahead is waiting for its answer");
    }
    InFlight line = std::move(ahead_.front());
    ahead_.pop_front();
    bytesAhead_ -= line.statement.sql.size();
    if (line.answered) {
      return answerRead(line, std::move(line.results));
    }
    return answerRead(line, readAnswers(line));
  }

  std::int64_t answerRead(InFlight& line, std::vector<Result> results) {
    const bool synced = pq_->resultStatus(results.back().get()) == PGRES_PIPELINE_SYNC;
    for (std::size_t i = 0; i < 2; ++i) {
      if (!succeeded(results[i])) {
        failAhead({sqlErrorText(*pq_, connection(), results[i].get())});
      }
    }
    const Result sync = std::move(results.back());
    results.pop_back();
    results.erase(results.begin(), results.begin() + 2);
    const CompanionRow* row = line.row ? &*line.row : nullptr;
    Sent sent;
    try {
      sent = outcomeOf(line.steps, results, line.statement);
    } catch (PathFailure& failure) {
      failAhead(std::move(failure));
    }
    if (sent.instead) {
      // The session takes no rows (made read-only): the line did not run. It runs now without its row,
      // as it does with no journal, once the answers of the lines sent after it are read: their rows
      // were refused as well, before they ran or after the commit of a line that does no work of its
      // own (RowPlace::AfterCommit). Those go once more one at a time in their turn, each with its row
      // again, as the line before may have made the session take rows.
      if (line.answered) {
        return sendOnce(line.statement, row, linePath(line.statement, row, withoutAhead()));
      }
      readAheadOfTurn();
      restoreOnLeave_ = true;
      leavePipeline();
      return sendOnce(line.statement, nullptr, linePath(line.statement, nullptr, withoutAhead()));
    }
    if (!synced) {
      failAhead({sqlErrorText(*pq_, connection(), sync.get())});
    }
    // A line committed before its row was refused left a failed transaction behind.
    restoreOnLeave_ = sent.beginAnew;
    return sent.rows;
  }

  // The answers of every line still in flight, read before their turn.
  void readAheadOfTurn() {
    for (InFlight& line : ahead_) {
      if (!line.answered) {
        line.results = readAnswers(line);
        line.answered = true;
      }
    }
  }

  // A line sent ahead failed: the next line's ROLLBACK, or leaving the pipeline, ends its transaction.
  [[noreturn]] void failAhead(PathFailure failure) {
    restoreOnLeave_ = true;
    if (!lost() && failure.kind == PathFailure::RowPresent) {
      throw CompanionRowPresent(std::move(failure.text));
    }
    if (!lost() && failure.kind == PathFailure::Row) {
      throw CompanionRowFailed(std::move(failure.text));
    }
    raise(*pq_, connection(), std::move(failure.text));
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

  // One round trip when the line succeeds: the line, COMMIT and BEGIN as one simple query, which runs each
  // statement only when the ones before it succeeded; a failure takes a second round trip to roll back.
  // The line comes first and whole, so a message that points into it reads as for the line alone. A line
  // that the server cannot parse as it stands (unfinished, or ending inside a quote or comment, which the
  // text after it cannot close) would have its message point past it or quote what follows it; as a text
  // that does not parse runs nothing, it is sent again alone for its own message.
  Sent executeGlued(StatementText& statement) {
    std::vector<Result> results;
    {
      // The rest goes after the line in the line's own buffer, for as long as the query's results are read
      // and its error is told: a long line is not copied once more.
      const Appended glued(statement.sql, kCommitAfterLine);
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
      const auto failure = std::find_if(results.begin(), results.end(),
                                        [&](const Result& result) { return !succeeded(result); });
      if (failure == results.end()) {
        // The line's result, none for a line of only comments; the commit's; the begin's.
        requireCommitted(results[results.size() - 2]);
        return Sent::done(results.size() > 2 ? rowsChanged(results.front()) : 0);
      }
      if (failure != results.begin()) {
        fail(*failure);  // the commit, after the line
      }
      if (!unparsed(*failure) || lost()) {
        fail(*failure, statement.sql);
      }
    }
    return Sent::notRun(LinePath::Alone);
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

  // The line, COMMIT and BEGIN, with the companion row's insert where rowPlace() puts it.
  static std::vector<Step> statementsOf(const StatementText& statement, const CompanionRow* row) {
    if (row == nullptr) {
      return {Step::Line, Step::Commit, Step::Begin};
    }
    switch (rowPlace(statement.sql)) {
      case RowPlace::AfterCommit:
        return {Step::Line, Step::Commit, Step::Begin, Step::Row, Step::Commit, Step::Begin};
      case RowPlace::BeforeLine:
        break;
    }
    return {Step::Row, Step::Line, Step::Commit, Step::Begin};
  }

  // One round trip when the line succeeds: its statements (statementsOf()) in one pipeline, each a
  // statement of its own, so that the line's message is its own. After a failure the server skips the
  // rest up to the sync point, and a second round trip rolls back and begins anew.
  Sent executePipelined(const StatementText& statement, const CompanionRow* row) {
    const std::vector<Step> steps = statementsOf(statement, row);
    const std::vector<const char*> nulls = nullParameters(statement);
    std::vector<Result> results;
    {
      const ErrorVerbosity verbosity(*pq_, connection(), statement.sql);
      pq_->enterPipelineMode(connection());
      bool sent = true;
      for (const Step step : steps) {
        sent = sent && (step == Step::Line  ? sendStatement(statement, nulls)
                        : step == Step::Row ? sendRow(*row)
                                            : sendControl(step == Step::Commit ? "COMMIT" : kBegin));
      }
      if (sent && pq_->pipelineSync(connection()) != 0) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
          results.push_back(lastResult());
        }
        next();  // the sync point
      }
      pq_->exitPipelineMode(connection());
    }
    return outcomeOf(steps, results, statement);
  }

  // The companion row's insert as one statement of its own, its values as parameters of no stated type so
  // that the server takes each as its column's; nothing prepared stays behind for a line to take away.
  bool sendRow(const CompanionRow& row) {
    refuseNulByte(row);
    const std::string sql =
        companionInsert(row, [](std::size_t column) { return "$" + std::to_string(column + 1); });
    std::vector<const char*> values;
    for (const std::string& value : row.values) {
      values.push_back(value.c_str());
    }
    return pq_->sendQueryParams(connection(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0) != 0;
  }

  static void refuseNulByte(const CompanionRow& row) {
    for (const std::string& value : row.values) {
      if (value.find('\0') != std::string::npos) {
        throw PathFailure{"SQL Error: a value of the row holds a NUL byte", PathFailure::Row};
      }
    }
  }

  // The line's statements (statementsOf()) without a pipeline: the line as one query of its own, so that
  // a text of several statements or a COPY runs whole, and the statements between lines as one simple
  // query each, which stops at the first failure. Two round trips for a line without a row or with its
  // row after it, three with the row first.
  Sent executeAlone(const StatementText& statement, const CompanionRow* row) {
    const std::vector<Step> steps = statementsOf(statement, row);
    std::vector<Result> results;
    for (std::size_t at = 0;
         at < steps.size() && results.size() == at && (at == 0 || succeeded(results.back()));) {
      if (steps[at] == Step::Line) {
        results.push_back(runAlone(statement));
        ++at;
        continue;
      }
      std::string query;
      for (; at < steps.size() && steps[at] != Step::Line; ++at) {
        query += query.empty() ? "" : ";";
        query += steps[at] == Step::Row ? literalInsert(*row) : steps[at] == Step::Commit ? "COMMIT" : kBegin;
      }
      if (pq_->sendQuery(connection(), query.c_str()) != 0) {
        while (Result result = next()) {
          results.push_back(std::move(result));
        }
      }
    }
    return outcomeOf(steps, results, statement);
  }

  static std::string literalInsert(const CompanionRow& row) {
    refuseNulByte(row);
    return companionInsert(row, [&](std::size_t column) { return stringLiteral(row.values[column]); });
  }

  // What the results of a line's statements, one for each as far as they went, come to: the first that
  // failed is the failure of its statement.
  Sent outcomeOf(const std::vector<Step>& steps, const std::vector<Result>& results,
                 const StatementText& statement) {
    const Result none = wrap(nullptr);
    const Result* line = &none;
    bool committed = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Result& result = i < results.size() ? results[i] : none;
      if (!succeeded(result)) {
        if (steps[i] == Step::Row) {
          return rowNotTaken(result, statement, line != &none, committed,
                             line != &none ? rowsChanged(*line) : 0);
        }
        fail(result, steps[i] == Step::Line ? std::string_view(statement.sql) : std::string_view());
      }
      if (steps[i] == Step::Line) {
        line = &result;
      } else if (steps[i] == Step::Commit) {
        requireCommitted(result);
        committed = true;
      }
    }
    return Sent::done(rowsChanged(*line));
  }

  // The companion row did not go in. A row of a key that is there already leaves its line undone, or done
  // already (CompanionRowPresent). Where the transaction takes no writes (the session made read-only), a
  // line that has not run runs without its row, as it runs with no journal, and one committed before its
  // row stands, neither recorded. Any other failure of the row is its own (CompanionRowFailed).
  Sent rowNotTaken(const Result& inserted, const StatementText& statement, bool lineRan, bool committed,
                   std::int64_t rows) {
    if (lost()) {
      fail(inserted);
    }
    const std::string_view state = sqlState(inserted);
    if (state == kReadOnlyTransaction && !lineRan) {
      return Sent::notRun(linePath(statement, nullptr, withoutAhead()), true);
    }
    if (state == kReadOnlyTransaction && committed) {
      return Sent::done(rows, true);
    }
    throw PathFailure{sqlErrorText(*pq_, connection(), inserted.get()),
                      state == kUniqueViolation ? PathFailure::RowPresent : PathFailure::Row};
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
  // The lines sent ahead and not yet answered, oldest first; their statements' bytes; whether the
  // connection is in pipeline mode, and whether the last line answered in it left a failed transaction.
  std::deque<InFlight> ahead_;
  std::size_t bytesAhead_ = 0;
  bool inPipeline_ = false;
  bool restoreOnLeave_ = false;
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
