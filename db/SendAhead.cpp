#include "db/SendAhead.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/StatementText.h"

namespace db {
namespace {

using Words = std::vector<std::string>;

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether the statement begins with these words.
bool startsWith(const Words& words, std::initializer_list<std::string_view> start) {
  if (words.size() < start.size()) {
    return false;
  }
  return std::equal(start.begin(), start.end(), words.begin());
}

bool holds(const Words& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

SendAhead statementVerdict(const Words& words) {
  const std::string& first = words.front();
  if (first == "COPY") {
    return SendAhead::Copy;
  }
  if (isOneOf(first, {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE", "LOCK",
                      "DECLARE", "DO", "CALL"}) ||
      startsWith(words, {"PREPARE", "TRANSACTION"}) || startsWith(words, {"SET", "TRANSACTION"}) ||
      startsWith(words, {"SET", "LOCAL"})) {
    return SendAhead::TransactionControl;
  }
  if (isOneOf(first, {"VACUUM", "CLUSTER", "REINDEX", "CHECKPOINT", "DISCARD"}) ||
      holds(words, "CONCURRENTLY") || holds(words, "DATABASE") || holds(words, "TABLESPACE") ||
      holds(words, "SUBSCRIPTION") || startsWith(words, {"ALTER", "SYSTEM"})) {
    return SendAhead::OutsideTransactionBlock;
  }
  // The prepared statements are not transactional: the lines sent after a DEALLOCATE would go with a
  // statement it took away.
  if (first == "DEALLOCATE") {
    return SendAhead::SessionState;
  }
  return SendAhead::Yes;
}

}  // namespace

SendAhead sendAhead(std::string_view sql) {
  // After a line that closed everything it opened, a line end and a ';' start a statement of their own.
  constexpr std::string_view kProbe = "\n;RADUZIZO_END_OF_LINE";
  std::string probed(sql);
  probed += kProbe;
  const auto standard = statementWords(probed, Dialect::PostgreSQL, PlainStrings::Standard);
  const auto escapes = statementWords(probed, Dialect::PostgreSQL, PlainStrings::BackslashEscapes);
  const Words end{"RADUZIZO_END_OF_LINE"};
  if (standard != escapes || standard.empty() || standard.back() != end) {
    return SendAhead::Unclassified;
  }
  if (standard.size() > 2) {
    return SendAhead::SeveralStatements;
  }
  // Only comments and blanks: the server answers an empty query, as it does for the line alone.
  return standard.size() == 1 ? SendAhead::Yes : statementVerdict(standard.front());
}

std::string_view sendAheadReason(SendAhead verdict) {
  switch (verdict) {
    case SendAhead::Yes:
      return {};
    case SendAhead::SeveralStatements:
      return "it holds several statements";
    case SendAhead::Copy:
      return "it is a COPY";
    case SendAhead::TransactionControl:
      return "it controls its transaction itself";
    case SendAhead::OutsideTransactionBlock:
      return "it may refuse to run inside a transaction block";
    case SendAhead::SessionState:
      return "it may take away the prepared statements the lines after it are sent with";
    case SendAhead::Unclassified:
      return "its text cannot be classified for sure";
  }
  return {};
}

}  // namespace db
