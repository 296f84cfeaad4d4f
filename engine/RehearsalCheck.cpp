#include "engine/RehearsalCheck.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "db/StatementText.h"
#include "platform/Blanks.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace engine {

namespace {

constexpr const char* kEndsTransaction = "it would end or change the rehearsal's transaction";
constexpr const char* kOutsideTransaction = "it cannot run inside a transaction";
constexpr const char* kAutonomous = "its autonomous transaction commits by itself";

struct Rule {
  std::initializer_list<std::string_view> words;  // the statement's first words
  const char* reason;
  bool postgreSqlOnly;
};

const Rule kRules[] = {
    {{"COMMIT"}, kEndsTransaction, false},
    {{"ROLLBACK"}, kEndsTransaction, false},
    {{"SAVEPOINT"}, kEndsTransaction, false},
    {{"RELEASE"}, kEndsTransaction, false},
    {{"SET", "TRANSACTION"}, kEndsTransaction, false},
    {{"CREATE", "DATABASE"}, kOutsideTransaction, false},
    {{"DROP", "DATABASE"}, kOutsideTransaction, false},
    {{"END"}, kEndsTransaction, true},
    {{"ABORT"}, kEndsTransaction, true},
    {{"PREPARE", "TRANSACTION"}, kEndsTransaction, true},
    {{"VACUUM"}, kOutsideTransaction, true},
    {{"CREATE", "TABLESPACE"}, kOutsideTransaction, true},
    {{"DROP", "TABLESPACE"}, kOutsideTransaction, true},
    {{"ALTER", "SYSTEM"}, kOutsideTransaction, true},
    {{"CREATE", "INDEX", "CONCURRENTLY"}, kOutsideTransaction, true},
    {{"CREATE", "UNIQUE", "INDEX", "CONCURRENTLY"}, kOutsideTransaction, true},
    {{"DROP", "INDEX", "CONCURRENTLY"}, kOutsideTransaction, true},
    {{"REINDEX", "INDEX", "CONCURRENTLY"}, kOutsideTransaction, true},
    {{"REINDEX", "TABLE", "CONCURRENTLY"}, kOutsideTransaction, true},
    {{"REINDEX", "SCHEMA"}, kOutsideTransaction, true},
    {{"REINDEX", "DATABASE"}, kOutsideTransaction, true},
    {{"REINDEX", "SYSTEM"}, kOutsideTransaction, true},
};

bool startsWith(const std::vector<std::string>& words, std::initializer_list<std::string_view> wanted) {
  return words.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), words.begin());
}

std::string joined(std::initializer_list<std::string_view> words) {
  std::string text;
  for (const std::string_view word : words) {
    text += (text.empty() ? "" : " ") + std::string(word);
  }
  return text;
}

bool holdsAutonomousTransaction(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] == "IN" && words[i + 1] == "AUTONOMOUS" && words[i + 2] == "TRANSACTION") {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<LineObstacle> rehearsalObstacles(const std::string& line, db::Dialect dialect) {
  std::vector<LineObstacle> obstacles;
  // The Firebird server reads "--" to the line end as a comment, though the component layer's parameter
  // check does not: such a line holds no statement.
  if (dialect == db::Dialect::Firebird && platform::trimmed(line).starts_with("--")) {
    return obstacles;
  }
  for (const std::vector<std::string>& words : db::statementWords(line, dialect)) {
    const auto rule = std::ranges::find_if(kRules, [&](const Rule& r) {
      return (!r.postgreSqlOnly || dialect == db::Dialect::PostgreSQL) && startsWith(words, r.words);
    });
    if (rule != std::ranges::end(kRules)) {
      obstacles.push_back({joined(rule->words), rule->reason});
    } else if (dialect == db::Dialect::Firebird && startsWith(words, {"EXECUTE", "BLOCK"}) &&
               holdsAutonomousTransaction(words)) {
      obstacles.push_back({"IN AUTONOMOUS TRANSACTION", kAutonomous});
    }
  }
  return obstacles;
}

std::vector<RefusedLine> rehearsalRefusals(const std::vector<PassPlan>& passes, db::Dialect dialect) {
  std::vector<RefusedLine> refused;
  for (const PassPlan& pass : passes) {
    textio::TextFile script;
    try {
      script.bind(pass.scriptFile);
      script.openForReading();
      for (long number = 1; !script.atEnd(); ++number) {
        for (LineObstacle& obstacle : rehearsalObstacles(script.readLine(), dialect)) {
          refused.push_back(
              {pass.scriptFile, number, std::move(obstacle.command), std::move(obstacle.reason)});
        }
      }
      script.close();
    } catch (const textio::IoError&) {
      // The rehearsal meets the same error where the run would.
    }
  }
  return refused;
}

std::string refusalText(const RefusedLine& line) {
  return std::filesystem::path(line.scriptFile).filename().string() + " line " + std::to_string(line.number) +
         " cannot be rehearsed (" + line.command + "): " + line.reason;
}

}  // namespace engine
