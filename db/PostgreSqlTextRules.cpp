#include "db/PostgreSqlTextRules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Blanks.h"

namespace db {

namespace {

// Whether the text holds `word` (lower case letters and '_') in any case anywhere.
bool containsInAnyCase(std::string_view sql, std::string_view word) {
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
  return semicolon == std::string_view::npos || platform::trimmed(sql.substr(semicolon + 1)).empty();
}

bool chainable(const StatementText& statement) {
  return singleStatement(statement.sql) && !containsCopy(statement.sql);
}

LinePath linePath(const StatementText& statement, const CompanionRow* row, const SessionAbilities& session) {
  if (session.rehearsal) {
    return LinePath::Rehearsed;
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
      break;
    }
  }
  return words;
}

}  // namespace

RowPlace rowPlace(std::string_view sql) {
  const std::vector<std::string> words = firstWords(sql, 3);
  const auto word = [&](std::size_t i) { return i < words.size() ? std::string_view(words[i]) : ""; };
  const auto transactionSetting = [](std::string_view name) {
    return name == "transaction" || name.starts_with("transaction_");
  };
  if (word(0) == "begin" || word(0) == "start" || word(0) == "rollback" || word(0) == "abort" ||
      (word(0) == "set" && (transactionSetting(word(1)) ||
                            ((word(1) == "local" || word(1) == "session") && transactionSetting(word(2)))))) {
    return RowPlace::AfterCommit;
  }
  return RowPlace::BeforeLine;
}

bool commandIsOneOf(std::string_view commandTag, std::initializer_list<std::string_view> commands) {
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
  for (; *keywords != nullptr; ++keywords, ++values) {
    const std::string_view value = *values;
    if (value.empty()) {
      continue;
    }
    text += text.empty() ? "" : " ";
    text += *keywords;
    text += '=';
    text += backslashQuoted(value);
  }
  return text;
}

std::string stringLiteral(std::string_view text) {
  return "E" + backslashQuoted(text);
}

}  // namespace db
