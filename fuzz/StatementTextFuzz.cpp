// Runs the parameter check of both dialects and the servers' readings on the input, and checks what must
// hold for any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/DbError.h"
#include "db/StatementText.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "StatementTextFuzz: %s\n", what);
  std::abort();
}

// How much longer than the ":name" texts they replace the markers "$1".."$n" can be: ":x" is two bytes,
// "$k" is one more than k has digits.
std::size_t markerExcess(int count) {
  std::size_t excess = 0;
  for (int k = 1; k <= count; ++k) {
    excess += std::to_string(k).size() - 1;
  }
  return excess;
}

struct Outcome {
  bool refused = false;
  db::StatementText result;
};

Outcome check(std::string_view text, db::Dialect dialect) {
  Outcome outcome;
  try {
    outcome.result = db::checkStatementText(text, dialect);
  } catch (const db::DbError& e) {
    if (std::string_view(e.what()) != "Incorrect token followed by \":\"") {
      fail("unexpected error text");
    }
    outcome.refused = true;
  }
  const bool hasColon = text.find(':') != std::string_view::npos;
  if (!hasColon && (outcome.refused || outcome.result.sql != text || outcome.result.parameterCount != 0)) {
    fail("a text without ':' was changed");
  }
  if (hasColon && !outcome.refused) {
    const db::StatementText& r = outcome.result;
    if (r.parameterCount < 0 || static_cast<std::size_t>(r.parameterCount) > text.size() / 2) {
      fail("more parameters than ':name' could fit");
    }
    std::size_t limit = text.size();
    if (dialect == db::Dialect::PostgreSQL) {
      limit += markerExcess(r.parameterCount);
    }
    if (r.sql.size() > limit) {
      fail("rebuilt text too long");
    }
  }
  return outcome;
}

// Also true for texts where none of these would be read as one, such as "a$b" or "ce'x'".
bool hasPostgreSqlOnlyToken(std::string_view text) {
  const std::size_t comment = text.find("/*");
  return text.find("--") != std::string_view::npos || text.find('$') != std::string_view::npos ||
         text.find("e'") != std::string_view::npos || text.find("E'") != std::string_view::npos ||
         (comment != std::string_view::npos && text.find("/*", comment + 2) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Outcome firebird = check(text, db::Dialect::Firebird);
  Outcome postgres = check(text, db::Dialect::PostgreSQL);
  // The dialects differ only in the markers and in what PostgreSQL alone knows: "--" comments, dollar
  // quotes, E'' strings and comments inside comments.
  if (!hasPostgreSqlOnlyToken(text) && (firebird.refused != postgres.refused ||
                                        firebird.result.parameterCount != postgres.result.parameterCount)) {
    fail("dialects disagree on a text of shared tokens only");
  }
  // The servers' readings of a line: no depth below zero, no empty token, and cutting at every ';' gives
  // at least the one statement Firebird takes a line as.
  for (const db::Dialect dialect : {db::Dialect::Firebird, db::Dialect::PostgreSQL}) {
    for (const auto& statement : db::serverStatements(text, dialect)) {
      for (const db::ServerToken& token : statement) {
        if (token.parentheses < 0 || token.brackets < 0) {
          fail("a depth below zero");
        }
        if (token.kind != db::ServerToken::Kind::Quoted && token.text.empty()) {
          fail("an empty word or symbol");
        }
      }
    }
  }
  if (db::wordsBetweenSemicolons(text, db::Dialect::Firebird).size() <
      db::statementWords(text, db::Dialect::Firebird).size()) {
    fail("splitting at every ';' gave fewer statements");
  }
  return 0;
}
