// The PostgreSQL driver: one libpq connection that always has a read-committed transaction open.
// A statement that succeeds is committed at once and the next transaction begun; one that fails is
// rolled back before its error goes to the caller.

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ClientLibrary.h"
#include "db/DbError.h"
#include "db/Session.h"

namespace db {
namespace {

constexpr const char* kCommit = "COMMIT";
constexpr const char* kBegin = "BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kCommitAndBegin = "COMMIT; BEGIN ISOLATION LEVEL READ COMMITTED";
constexpr const char* kRolledBackInstead = "SQL Error: the transaction was rolled back instead of committed";
constexpr const char* kRollbackAndBegin = "ROLLBACK; BEGIN ISOLATION LEVEL READ COMMITTED";

// The libpq functions the driver calls. Whatever holds a connection or a result holds this too, so
// the code it calls stays mapped.
struct LibPq {
  // Loads the one file `name`; throws LibraryUnusable when it does not load or lacks a function below.
  explicit LibPq(const std::string& name) : library(name) {}

  ClientLibrary library;
#define RADUZIZO_PQ_FUNCTION(name) \
  const decltype(&PQ##name) name = library.function<decltype(&PQ##name)>("PQ" #name)
  RADUZIZO_PQ_FUNCTION(connectdbParams);
  RADUZIZO_PQ_FUNCTION(status);
  RADUZIZO_PQ_FUNCTION(errorMessage);
  RADUZIZO_PQ_FUNCTION(finish);
  RADUZIZO_PQ_FUNCTION(setNoticeProcessor);
  RADUZIZO_PQ_FUNCTION(exec);
  RADUZIZO_PQ_FUNCTION(sendQuery);
  RADUZIZO_PQ_FUNCTION(sendQueryParams);
  RADUZIZO_PQ_FUNCTION(enterPipelineMode);
  RADUZIZO_PQ_FUNCTION(pipelineSync);
  RADUZIZO_PQ_FUNCTION(exitPipelineMode);
  RADUZIZO_PQ_FUNCTION(getResult);
  RADUZIZO_PQ_FUNCTION(putCopyEnd);
  RADUZIZO_PQ_FUNCTION(getCopyData);
  RADUZIZO_PQ_FUNCTION(freemem);
  RADUZIZO_PQ_FUNCTION(resultStatus);
  RADUZIZO_PQ_FUNCTION(resultErrorMessage);
  RADUZIZO_PQ_FUNCTION(cmdStatus);
  RADUZIZO_PQ_FUNCTION(cmdTuples);
  RADUZIZO_PQ_FUNCTION(ntuples);
  RADUZIZO_PQ_FUNCTION(clear);
#undef RADUZIZO_PQ_FUNCTION
};

// Loaded at the first connect and kept for the process; a load that fails keeps nothing, so the next
// connect tries again.
std::shared_ptr<const LibPq> loadLibPq() {
  static std::shared_ptr<const LibPq> loaded;
  if (!loaded) {
    loaded = loadFirstUsable<LibPq>(postgreSqlClientNames());
  }
  return loaded;
}

struct ConnectionCloser {
  decltype(&PQfinish) finish;
  void operator()(PGconn* connection) const noexcept { finish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
  decltype(&PQclear) clear;
  void operator()(PGresult* result) const noexcept { clear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

std::string_view trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The server's message for a failed result; the connection's when there is no result at all.
std::string sqlErrorText(const LibPq& pq, const PGconn* connection, const PGresult* result) {
  const char* message = result != nullptr ? pq.resultErrorMessage(result) : pq.errorMessage(connection);
  return "SQL Error: " + std::string(trimmed(message));
}

// Throws the failure's text: as ConnectionLost when libpq has given the connection up (the server ended
// it, or it broke), so that nothing more is sent on it.
[[noreturn]] void raise(const LibPq& pq, const PGconn* connection, std::string text) {
  if (pq.status(connection) == CONNECTION_BAD) {
    throw ConnectionLost(std::move(text));
  }
  throw DbError(std::move(text));
}

// Server notices (a BEGIN inside a transaction, IF NOT EXISTS skips) are not errors, and this layer
// writes nothing of its own; libpq would print them on stderr.
void ignoreNotice(void*, const char*) {}

bool containsCopy(std::string_view sql) {
  constexpr std::string_view kWord = "copy";
  for (std::size_t at = 0; at + kWord.size() <= sql.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < kWord.size() && same; ++i) {
      same = (static_cast<unsigned char>(sql[at + i]) | 0x20) == kWord[i];
    }
    if (same) {
      return true;
    }
  }
  return false;
}

// Whether the statement may go in a pipeline with the COMMIT and BEGIN after it, which costs one
// round trip instead of two. A pipeline speaks the extended protocol, so the statement stays out of
// it when that protocol would treat it otherwise than a simple query does: several statements (there
// is no ';' but a trailing one, with blanks after it), "$n" in a text without parameters (the
// extended protocol would infer them and fail with another message), and anything that may be a COPY
// (its data stream would swallow the queued COMMIT and BEGIN and break the connection).
bool pipelinable(const StatementText& statement) {
  const std::string_view sql = statement.sql;
  const std::size_t semicolon = sql.find(';');
  if (semicolon != std::string_view::npos && !trimmed(sql.substr(semicolon + 1)).empty()) {
    return false;
  }
  if (statement.parameterCount == 0 && sql.find('$') != std::string_view::npos) {
    return false;
  }
  return !containsCopy(sql);
}

class PostgreSqlResultSet final : public ResultSet {
 public:
  PostgreSqlResultSet(std::shared_ptr<const LibPq> pq, Result result)
      : pq_(std::move(pq)), result_(std::move(result)) {}

  // libpq has already read every row of the result.
  int recordCount() override { return pq_->ntuples(result_.get()); }

 private:
  std::shared_ptr<const LibPq> pq_;
  Result result_;
};

class PostgreSqlSession final : public Session {
 public:
  PostgreSqlSession(std::shared_ptr<const LibPq> pq, Connection connection)
      : pq_(std::move(pq)), connection_(std::move(connection)) {}

  std::int64_t execute(const StatementText& statement, RowCount /*rowCount*/) override {
    refuseNulByte(statement);
    return pipelinable(statement) ? executePipelined(statement) : executeAlone(statement);
  }

  bool alive() noexcept override {
    const Result answer = wrap(pq_->exec(connection(), ""));
    return pq_->resultStatus(answer.get()) == PGRES_EMPTY_QUERY && pq_->status(connection()) == CONNECTION_OK;
  }

  std::unique_ptr<ResultSet> open(const StatementText& statement) override {
    refuseNulByte(statement);
    Result result = runAlone(statement);
    requireSuccess(result);
    return std::make_unique<PostgreSqlResultSet>(pq_, std::move(result));
  }

 private:
  PGconn* connection() const noexcept { return connection_.get(); }
  Result wrap(PGresult* result) const { return Result(result, ResultClearer{pq_->clear}); }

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
  // error, and what a COPY to the client sends is read and dropped.
  Result next() {
    Result result = wrap(pq_->getResult(connection()));
    while (result && (pq_->resultStatus(result.get()) == PGRES_COPY_IN ||
                      pq_->resultStatus(result.get()) == PGRES_COPY_OUT)) {
      if (pq_->resultStatus(result.get()) == PGRES_COPY_IN) {
        pq_->putCopyEnd(connection(), "a statement line carries no COPY data");
      } else {
        char* row = nullptr;
        while (pq_->getCopyData(connection(), &row, 0) > 0) {
          pq_->freemem(row);
        }
      }
      result = wrap(pq_->getResult(connection()));
    }
    return result;
  }

  // Reads every result of one query and keeps the last, which after a failure is the error.
  Result lastResult() {
    Result last = next();
    while (Result later = next()) {
      last = std::move(later);
    }
    return last;
  }

  bool succeeded(const Result& result) const noexcept {
    const ExecStatusType status = pq_->resultStatus(result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
  }

  void requireSuccess(const Result& result) {
    if (!succeeded(result)) {
      fail(result);
    }
  }

  void requireCommitted(const Result& commit) {
    requireSuccess(commit);
    // A transaction that had failed answers COMMIT with ROLLBACK and no error of its own.
    if (std::string_view(pq_->cmdStatus(commit.get())) != "COMMIT") {
      restartTransaction();
      throw DbError(kRolledBackInstead);
    }
  }

  // One simple query when there are no parameters, so that a text of several statements runs whole.
  Result runAlone(const StatementText& statement) {
    const bool sent = statement.parameterCount == 0 ? pq_->sendQuery(connection(), statement.sql.c_str()) != 0
                                                    : sendStatement(statement, nullParameters(statement));
    return sent ? lastResult() : wrap(nullptr);
  }

  // The rows a statement changed, from its command tag; 0 for a statement that changes no rows.
  std::int64_t rowsChanged(const Result& result) const {
    const std::string_view count = pq_->cmdTuples(result.get());
    std::int64_t rows = 0;
    std::from_chars(count.data(), count.data() + count.size(), rows);
    return rows;
  }

  // Two round trips: the statement, then COMMIT and BEGIN together.
  std::int64_t executeAlone(const StatementText& statement) {
    const Result result = runAlone(statement);
    requireSuccess(result);
    requireCommitted(control(kCommitAndBegin));
    return rowsChanged(result);
  }

  // One round trip, whether the statement succeeds or fails: the statement and COMMIT, a sync point,
  // then ROLLBACK and BEGIN. After a failure the server skips the COMMIT up to the sync point and the
  // ROLLBACK ends the failed transaction; after a success the ROLLBACK finds no transaction and only
  // warns. Either way the BEGIN opens the next transaction before the outcome is reported. A COMMIT or
  // ROLLBACK in the statement itself only makes the queued COMMIT find no transaction, likewise.
  std::int64_t executePipelined(const StatementText& statement) {
    const std::vector<const char*> nulls = nullParameters(statement);
    pq_->enterPipelineMode(connection());
    const bool sent = sendStatement(statement, nulls) && sendControl(kCommit) &&
                      pq_->pipelineSync(connection()) && sendControl(kRollback) && sendControl(kBegin) &&
                      pq_->pipelineSync(connection());
    Result result = wrap(nullptr);
    Result commit = wrap(nullptr);
    Result begin = wrap(nullptr);
    if (sent) {
      result = lastResult();
      commit = lastResult();
      next();        // the first sync point
      lastResult();  // ROLLBACK's
      begin = lastResult();
      next();  // the second sync point
    }
    pq_->exitPipelineMode(connection());
    for (const Result* step : {&result, &commit, &begin}) {
      if (!succeeded(*step)) {
        raise(*pq_, connection(), sqlErrorText(*pq_, connection(), step->get()));
      }
    }
    if (std::string_view(pq_->cmdStatus(commit.get())) != "COMMIT") {
      throw DbError(kRolledBackInstead);
    }
    return rowsChanged(result);
  }

  bool sendControl(const char* statement) {
    return pq_->sendQueryParams(connection(), statement, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  }

  // Sends transaction control statements in one round trip and returns the first one's result.
  Result control(const char* statements) {
    if (pq_->sendQuery(connection(), statements) == 0) {
      return wrap(nullptr);
    }
    Result first = next();
    while (next()) {
    }
    return first;
  }

  void restartTransaction() { control(kRollbackAndBegin); }

  // Rolls the failed work back and opens the next transaction, then reports the failure.
  [[noreturn]] void fail(const Result& result) {
    std::string text = sqlErrorText(*pq_, connection(), result.get());
    restartTransaction();
    raise(*pq_, connection(), std::move(text));
  }

  std::shared_ptr<const LibPq> pq_;
  Connection connection_;
};

}  // namespace

std::unique_ptr<Session> connectPostgreSql(const ConnectionSettings& settings) {
  std::shared_ptr<const LibPq> pq = loadLibPq();
  // Port 0 is the component's unset value: libpq then uses its default.
  const std::string port = settings.Port == 0 ? std::string() : std::to_string(settings.Port);
  // Keyword and value arrays, never a connection string, so any byte of any value reaches the server.
  // An empty host means libpq's default (the local socket).
  const char* const keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* const values[] = {settings.HostName.c_str(), port.c_str(),
                                settings.Database.c_str(), settings.User.c_str(),
                                settings.Password.c_str(), nullptr};
  Connection connection(pq->connectdbParams(keywords, values, 0), ConnectionCloser{pq->finish});
  if (pq->status(connection.get()) != CONNECTION_OK) {
    throw DbError(sqlErrorText(*pq, connection.get(), nullptr));
  }
  pq->setNoticeProcessor(connection.get(), ignoreNotice, nullptr);
  Result begin(pq->exec(connection.get(), kBegin), ResultClearer{pq->clear});
  if (pq->resultStatus(begin.get()) != PGRES_COMMAND_OK) {
    throw DbError(sqlErrorText(*pq, connection.get(), begin.get()));
  }
  return std::make_unique<PostgreSqlSession>(std::move(pq), std::move(connection));
}

}  // namespace db
