/*
 * Classifies PostgreSQL statement text without asking a server, and quotes values for connection
 * strings and literals. linePath() combines the session's abilities with two judgements of the
 * text: sendAhead(), which compares words from statementWords(), and chainable(), which makes do
 * with plain byte searches. Doubtful text falls through to a slower path rather than being
 * refused. rowPlace() separately reads the leading words to place a journal row. No state is kept
 * between calls, so they may come in any order.
 */
#include "db/PostgreSqlTextRules.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/StatementText.h"
#include "platform/AsciiCase.h"
#include "platform/Blanks.h"

namespace db {

namespace {

// Whether the text holds `word` (lower case letters and '_') in any case anywhere.
bool containsInAnyCase(std::string_view sql, std::string_view word) {
  // Adding on the left keeps the unsigned arithmetic from wrapping: a text shorter than the word
  // gives no rounds and false.
  for (std::size_t at = 0; at + word.size() <= sql.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      same = ::platform::asciiLower(sql[at + i]) == word[i];
    }
    if (same) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool containsCopy(std::string_view sql) {
  return containsInAnyCase(sql, "copy");
}

bool singleStatement(std::string_view sql) {
  const std::size_t semicolon = sql.find(';');
  // "select 1; " leaves only a blank after the ';' and passes; "select 1; -- done" does not, since
  // a comment is not blank.
  return semicolon == std::string_view::npos || platform::trimmed(sql.substr(semicolon + 1)).empty();
}

bool chainable(const StatementText& statement) {
  return singleStatement(statement.sql) && !containsCopy(statement.sql);
}

LinePath linePath(const StatementText& statement, const CompanionRow* row, const SessionAbilities& session) {
  // Comes before the other tests because the glued and pipelined paths carry a COMMIT, which a
  // rehearsal must not reach.
  if (session.rehearsal) {
    return LinePath::Rehearsed;
  }
  // The session is asked first, so the text is not copied and scanned for nothing. A verdict other
  // than Yes does not mean Alone: a text with "$1" but no parameters gets Markers and can still be
  // glued below.
  if (session.sendsAhead && sendAhead(statement) == SendAhead::Yes) {
    return LinePath::SentAhead;
  }
  if (chainable(statement)) {
    // Parameters and a row need the extended protocol, and only a pipeline sends it with the commit.
    if (statement.parameterCount == 0 && row == nullptr) {
      return LinePath::GluedWithCommit;
    }
    if (session.pipelines) {
      return LinePath::Pipelined;
    }
  }
  return LinePath::Alone;
}

namespace {

// Where the "/* */" comment that begins at `at` ends, its nested comments within it; the text's end for
// one left open.
std::size_t afterBlockComment(std::string_view sql, std::size_t at) {
  int depth = 0;
  do {
    if (sql.compare(at, 2, "/*") == 0) {
      ++depth;
      at += 2;
    } else if (sql.compare(at, 2, "*/") == 0) {
      --depth;
      at += 2;
    } else {
      ++at;
    }
  } while (depth > 0 && at < sql.size());
  return std::min(at, sql.size());
}

bool wordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first `count` words of a text in lower case, blanks and comments between them skipped; fewer when
// something else comes first.
std::vector<std::string> firstWords(std::string_view sql, std::size_t count) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < sql.size() && words.size() < count) {
    if (sql.compare(at, 2, "--") == 0) {
      // Stops on the line end, not past it; a comment with no line end runs to the end of the
      // text.
      at = std::min(sql.find('\n', at), sql.size());
    } else if (sql.compare(at, 2, "/*") == 0) {
      at = afterBlockComment(sql, at);
    } else if (::platform::isBlankByte(sql[at])) {
      ++at;
    } else if (wordByte(sql[at])) {
      std::string word;
      for (; at < sql.size() && wordByte(sql[at]); ++at) {
        word += ::platform::asciiLower(sql[at]);
      }
      words.push_back(std::move(word));
    } else {
      // Punctuation, a quote or a non-ASCII byte ends the search, so "begin;" still gives "begin".
      break;
    }
  }
  return words;
}

}  // namespace

RowPlace rowPlace(std::string_view sql) {
  const std::vector<std::string> words = firstWords(sql, 3);
  // A word past the end reads as empty, so the tests below need no size checks. The views point
  // into `words`, which must outlive them.
  const auto word = [&](std::size_t i) { return i < words.size() ? std::string_view(words[i]) : ""; };
  const auto transactionSetting = [](std::string_view name) {
    return name == "transaction" || name.starts_with("transaction_");
  };
  // Three words are enough: "SET LOCAL transaction_read_only = on" gives "set", "local" and
  // "transaction_read_only", the last in one piece because '_' is a word byte.
  if (word(0) == "begin" || word(0) == "start" || word(0) == "rollback" || word(0) == "abort" ||
      (word(0) == "set" && (transactionSetting(word(1)) ||
                            ((word(1) == "local" || word(1) == "session") && transactionSetting(word(2)))))) {
    return RowPlace::AfterCommit;
  }
  return RowPlace::BeforeLine;
}

// Over this size a statement's error text is built by the driver.
constexpr std::size_t kLongStatement = 64 * 1024;

bool longStatement(std::string_view sql) noexcept {
  // Exactly 65536 bytes is not yet long; 65537 is.
  return sql.size() > kLongStatement;
}
namespace {

using Words = std::vector<std::string>;

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether the statement begins with these words.
bool startsWith(const Words& words, std::initializer_list<std::string_view> start) {
  // The size check must come first, as std::equal reads as many words as `start` has.
  if (words.size() < start.size()) {
    return false;
  }
  return std::equal(start.begin(), start.end(), words.begin());
}

bool holds(const Words& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Needs at least one word, because front() of an empty list is undefined. Matching is exact
// against upper case names, unlike the lower case ones in rowPlace().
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
  // The holds() tests look past the leading words, since CREATE INDEX CONCURRENTLY has its telling
  // word third. They also catch statements that could run in a block, such as COMMENT ON DATABASE,
  // which then merely wait.
  if (isOneOf(first, {"VACUUM", "CLUSTER", "REINDEX", "CHECKPOINT", "DISCARD"}) ||
      holds(words, "CONCURRENTLY") || holds(words, "DATABASE") || holds(words, "TABLESPACE") ||
      holds(words, "SUBSCRIPTION") || startsWith(words, {"ALTER", "SYSTEM"})) {
    return SendAhead::OutsideTransactionBlock;
  }
  return SendAhead::Yes;
}

}  // namespace

SendAhead sendAhead(std::string_view sql) {
  // Tested before the text is copied and read twice below.
  if (longStatement(sql)) {
    return SendAhead::Long;
  }
  // After a line that closed everything it opened, a line end and a ';' start a statement of their own.
  constexpr std::string_view kProbe = "\n;RADUZIZO_END_OF_LINE";
  std::string probed(sql);
  probed += kProbe;
  const auto standard = statementWords(probed, Dialect::PostgreSQL, PlainStrings::Standard);
  const auto escapes = statementWords(probed, Dialect::PostgreSQL, PlainStrings::BackslashEscapes);
  const Words end{"RADUZIZO_END_OF_LINE"};
  // An open quote, as in "select 'a", swallows the probe, so the last statement is not the end
  // word. A string such as 'a\' closes in one reading and stays open in the other, so the two
  // lists differ.
  if (standard != escapes || standard.empty() || standard.back() != end) {
    return SendAhead::Unclassified;
  }
  // The probe itself is one of the statements, so a single statement makes two.
  if (standard.size() > 2) {
    return SendAhead::SeveralStatements;
  }
  // Only comments and blanks: the server answers an empty query, as it does for the line alone.
  return standard.size() == 1 ? SendAhead::Yes : statementVerdict(standard.front());
}

SendAhead sendAhead(const StatementText& statement) {
  if (statement.parameterCount == 0) {
    // Runs before the length test, so a long text with "$1" is Markers, not Long. Quoted text is
    // not told apart: '$1' inside a string counts too, while "$$" and "$body$" do not.
    for (std::size_t at = statement.sql.find('$'); at != std::string::npos;
         at = statement.sql.find('$', at + 1)) {
      if (at + 1 < statement.sql.size() && statement.sql[at + 1] >= '0' && statement.sql[at + 1] <= '9') {
        return SendAhead::Markers;
      }
    }
  }
  return sendAhead(statement.sql);
}

std::string_view sendAheadReason(SendAhead verdict) {
  // With no default label, a compiler can warn when a new verdict lacks its reason.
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
    case SendAhead::Unclassified:
      return "its text cannot be classified for sure";
    case SendAhead::Long:
      return "it is longer than 64 KiB";
    case SendAhead::Markers:
      return "it holds a $ marker but no parameters";
  }
  return {};
}

bool commandIsOneOf(std::string_view commandTag, std::initializer_list<std::string_view> commands) {
  // Without a blank, find() gives npos and the whole tag is taken. Only one word is compared, so a
  // name such as "CREATE TABLE" in `commands` can never match.
  const std::string_view command = commandTag.substr(0, commandTag.find(' '));
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

namespace {

// In single quotes with a backslash before ' and \: how a connection string and an E'...' constant both
// take any byte.
std::string backslashQuoted(std::string_view value) {
  std::string text = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') {
      text += '\\';
    }
    text += c;
  }
  return text + '\'';
}

}  // namespace

std::string connectionString(const char* const* keywords, const char* const* values) {
  std::string text;
  // Only the null in `keywords` ends the loop; each value before it must be a non-null pointer, as
  // a string_view is made from it.
  for (; *keywords != nullptr; ++keywords, ++values) {
    const std::string_view value = *values;
    if (value.empty()) {
      continue;
    }
    // Depends on what is already written, not on the index, so a skipped first value leaves no
    // leading blank: an empty host, then port 5432, gives port='5432'.
    text += text.empty() ? "" : " ";
    text += *keywords;
    text += '=';
    text += backslashQuoted(value);
  }
  return text;
}

std::string stringLiteral(std::string_view text) {
  // The text it's becomes E'it\'s'.
  return "E" + backslashQuoted(text);
}

}  // namespace db
