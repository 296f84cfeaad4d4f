/*
 * Keeps one statement's text and runs it on the connection's session. ClearSQL(), AddSQL() and
 * SetSQL() all end in setText(), which fills statement_; executing, opening and sending ahead then
 * pass statement_ through onSession(), which frees the old result, connects when needed and ends a
 * lost connection. NextAnswer() goes to the session directly: it needs a connection that is
 * already open and does not touch result_.
 */
#include "db/TZQuery.h"

#include <optional>
#include <utility>

#include "db/DbError.h"
#include "db/Session.h"
#include "db/TZConnection.h"

namespace db {

TZQuery::TZQuery(TZConnection& connection) : connection_(connection) {}

TZQuery::~TZQuery() = default;

void TZQuery::Close() {
  result_.reset();
}

void TZQuery::ClearSQL() {
  setText({});
}

void TZQuery::AddSQL(const std::string& line) {
  setText(SQLText() + line + "\r\n");
}

void TZQuery::SetSQL(std::string text) {
  setText(withLineEnds(std::move(text)));
}

template <class Action>
auto TZQuery::onSession(Action&& action) {
  // The old result goes first, so it is gone even when session() then throws for an empty text.
  Close();
  Session& open = session();
  try {
    return std::forward<Action>(action)(open);
  } catch (const ConnectionLost&) {
    // This ends the session that `open` refers to, so nothing may use it afterwards.
    connection_.Disconnect();
    throw;
  }
}

void TZQuery::ExecSQL() {
  onSession([&](Session& open) { open.execute(statement_, RowCount::NotWanted); });
}

void TZQuery::ExecSQLWithRow(const CompanionRow& row) {
  onSession([&](Session& open) { open.executeWithRow(statement_, row); });
}

std::int64_t TZQuery::ExecSQLCountingRows() {
  return onSession([&](Session& open) { return open.execute(statement_, RowCount::Wanted); });
}

bool TZQuery::SendAhead(const CompanionRow* row, std::string& whyNot) {
  whyNot.clear();
  // Tested here because session() would throw on an empty text; this way the caller gets false
  // with an empty whyNot.
  if (isEmptyStatement(statement_.sql)) {
    return false;
  }
  return onSession([&](Session& open) { return open.sendAhead(statement_, row, whyNot); });
}

bool TZQuery::AheadFull() {
  return connection_.Connected() && connection_.session().aheadFull();
}

void TZQuery::NextAnswer() {
  try {
    connection_.session().nextAnswer();
  } catch (const ConnectionLost&) {
    connection_.Disconnect();
    throw;
  }
}

std::string TZQuery::SendingDescription() {
  return connection_.Connected() ? connection_.session().sendingDescription() : std::string();
}

void TZQuery::Open() {
  result_ = onSession([&](Session& open) { return open.open(statement_); });
}

int TZQuery::RecordCount() {
  return result_ != nullptr ? result_->recordCount() : 0;
}

std::vector<std::vector<std::optional<std::string>>> TZQuery::RowsAsText() {
  return result_ != nullptr ? result_->textRows() : std::vector<std::vector<std::optional<std::string>>>();
}

void TZQuery::setText(std::string text) {
  // The check may throw, so it runs before any member changes.
  std::optional<StatementText> rebuilt = rebuiltStatementText(text, connection_.dialect());
  rebuilt_ = rebuilt.has_value();
  if (rebuilt_) {
    text_ = std::move(text);
    statement_ = std::move(*rebuilt);
  } else {
    // The text goes as it is: one copy of it is enough.
    text_ = std::string();
    statement_ = {std::move(text), 0};
  }
}

Session& TZQuery::session() {
  if (isEmptyStatement(statement_.sql)) {
    throw DbError("SQL Query is empty");
  }
  if (!connection_.Connected()) {
    connection_.Connect();
  }
  return connection_.session();
}

}  // namespace db
