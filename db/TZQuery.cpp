#include "db/TZQuery.h"

#include <optional>
#include <utility>

#include "db/DbError.h"
#include "db/Session.h"
#include "db/TZConnection.h"

namespace db {
namespace {

// The text with every line followed by CR LF, its lines ending at LF, CR LF or a lone CR; a break at the
// very end opens no line. A text without breaks keeps its buffer.
std::string withLineEnds(std::string text) {
  if (text.find_first_of("\r\n") == std::string::npos) {
    if (!text.empty()) {
      text += "\r\n";
    }
    return text;
  }
  std::string out;
  out.reserve(text.size() + 2);
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find_first_of("\r\n", start);
    out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
    out += "\r\n";
    if (end == std::string::npos) {
      break;
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

}  // namespace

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
  Close();
  Session& open = session();
  try {
    return std::forward<Action>(action)(open);
  } catch (const ConnectionLost&) {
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
