#include "db/TZQuery.h"

#include <utility>

#include "db/DbError.h"
#include "db/Session.h"
#include "db/TZConnection.h"

namespace db {
namespace {

// The lines of a text: line breaks are LF, CR LF or a lone CR; a break at the very end opens no line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

TZQuery::TZQuery(TZConnection& connection) : connection_(connection) {}

TZQuery::~TZQuery() = default;

void TZQuery::Close() {
  result_.reset();
}

void TZQuery::ClearSQL() {
  setLines({});
}

void TZQuery::AddSQL(const std::string& line) {
  std::vector<std::string> lines = lines_;
  lines.push_back(line);
  setLines(std::move(lines));
}

void TZQuery::SetSQL(const std::string& text) {
  setLines(splitLines(text));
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

void TZQuery::setLines(std::vector<std::string> lines) {
  statement_ = queryStatement(lines, connection_.dialect());
  lines_ = std::move(lines);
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
