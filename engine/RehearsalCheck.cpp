#include "engine/RehearsalCheck.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/Blanks.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace engine {

namespace {

constexpr const char* kEndsTransaction = "it would end or change the rehearsal's transaction";
constexpr const char* kAutonomous = "its autonomous transaction commits by itself";
constexpr const char* kOtherConnection =
    "it works through a connection of its own, which the rehearsal's rollback does not reach";
constexpr const char* kOnTheServer =
    "it writes a file or runs a program on the server, which no rollback undoes";
constexpr const char* kQuoting =
    "it changes how the server reads quoted strings, which the rehearsal's line check relies on";

enum class Servers { Both, PostgreSqlOnly, FirebirdOnly };

bool appliesTo(Servers servers, db::Dialect dialect) {
  return servers == Servers::Both ||
         (servers == Servers::PostgreSqlOnly) == (dialect == db::Dialect::PostgreSQL);
}

// Statements refused by their first words. What cannot run inside a transaction at all (VACUUM, CREATE
// DATABASE, concurrent index builds) is not here: the real run runs every line inside one too, so such a
// line fails there, and the rehearsal shows that failure.
struct FirstWordsRule {
  std::initializer_list<std::string_view> words;
  const char* reason;
  Servers servers;
};
const FirstWordsRule kFirstWords[] = {
    {{"COMMIT"}, kEndsTransaction, Servers::Both},
    {{"ROLLBACK"}, kEndsTransaction, Servers::Both},
    {{"SAVEPOINT"}, kEndsTransaction, Servers::Both},
    {{"RELEASE"}, kEndsTransaction, Servers::Both},
    {{"SET", "TRANSACTION"}, kEndsTransaction, Servers::Both},
    {{"END"}, kEndsTransaction, Servers::PostgreSqlOnly},
    {{"ABORT"}, kEndsTransaction, Servers::PostgreSqlOnly},
    {{"PREPARE", "TRANSACTION"}, kEndsTransaction, Servers::PostgreSqlOnly},
};

// Statements refused for words anywhere in them: `words` in a row; `named` is what the refusal names.
struct AnywhereRule {
  std::initializer_list<std::string_view> words;
  const char* named;
  const char* reason;
  Servers servers;
};
const AnywhereRule kAnywhere[] = {
    {{"WITH", "AUTONOMOUS", "TRANSACTION"},
     "WITH AUTONOMOUS TRANSACTION",
     kAutonomous,
     Servers::FirebirdOnly},
    {{"DBLINK"}, "dblink", kOtherConnection, Servers::PostgreSqlOnly},
    {{"DBLINK_EXEC"}, "dblink_exec", kOtherConnection, Servers::PostgreSqlOnly},
    {{"DBLINK_OPEN"}, "dblink_open", kOtherConnection, Servers::PostgreSqlOnly},
    {{"DBLINK_SEND_QUERY"}, "dblink_send_query", kOtherConnection, Servers::PostgreSqlOnly},
    {{"LO_EXPORT"}, "lo_export", kOnTheServer, Servers::PostgreSqlOnly},
    {{"STANDARD_CONFORMING_STRINGS"}, "standard_conforming_strings", kQuoting, Servers::PostgreSqlOnly},
    {{"SET_CONFIG"}, "set_config", kQuoting, Servers::PostgreSqlOnly},
};

bool startsWith(const std::vector<std::string>& words, std::initializer_list<std::string_view> wanted) {
  return words.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), words.begin());
}

bool holds(const std::vector<std::string>& words, std::initializer_list<std::string_view> wanted) {
  return std::ranges::search(words, wanted).begin() != words.end();
}

std::string joined(std::initializer_list<std::string_view> words) {
  std::string text;
  for (const std::string_view word : words) {
    text += (text.empty() ? "" : " ") + std::string(word);
  }
  return text;
}

// What a COPY does outside the database: write a file (TO 'file', as the words leave the string out) or
// run a program (TO PROGRAM, FROM PROGRAM); TO STDOUT and FROM STDIN or a file stay in the connection.
std::optional<std::string> copyOutside(const std::vector<std::string>& words) {
  if (!startsWith(words, {"COPY"})) {
    return std::nullopt;
  }
  if (holds(words, {"FROM", "PROGRAM"})) {
    return "COPY ... FROM PROGRAM";
  }
  const auto to = std::ranges::find(words.rbegin(), words.rend(), "TO");
  if (to == words.rend()) {
    return std::nullopt;
  }
  const auto next = to.base();  // the word after the last TO
  if (next != words.end() && *next == "STDOUT") {
    return std::nullopt;
  }
  return next != words.end() && *next == "PROGRAM" ? "COPY ... TO PROGRAM" : "COPY ... TO a file";
}

}  // namespace

std::vector<LineObstacle> rehearsalObstacles(const std::string& line, db::Dialect dialect,
                                             db::PlainStrings strings) {
  std::vector<LineObstacle> obstacles;
  // The Firebird server reads "--" to the line end as a comment, though the component layer's parameter
  // check does not: such a line holds no statement.
  if (dialect == db::Dialect::Firebird && platform::trimmed(line).starts_with("--")) {
    return obstacles;
  }
  for (const std::vector<std::string>& words : db::statementWords(line, dialect, strings)) {
    const auto first = std::ranges::find_if(kFirstWords, [&](const FirstWordsRule& r) {
      return appliesTo(r.servers, dialect) && startsWith(words, r.words);
    });
    if (first != std::ranges::end(kFirstWords)) {
      obstacles.push_back({joined(first->words), first->reason});
    }
    if (dialect == db::Dialect::Firebird && startsWith(words, {"EXECUTE", "BLOCK"}) &&
        holds(words, {"IN", "AUTONOMOUS", "TRANSACTION"})) {
      obstacles.push_back({"IN AUTONOMOUS TRANSACTION", kAutonomous});
    }
    for (const AnywhereRule& rule : kAnywhere) {
      if (appliesTo(rule.servers, dialect) && holds(words, rule.words)) {
        obstacles.push_back({rule.named, rule.reason});
      }
    }
    if (dialect == db::Dialect::PostgreSQL) {
      if (auto copy = copyOutside(words)) {
        obstacles.push_back({std::move(*copy), kOnTheServer});
      }
    }
  }
  return obstacles;
}

std::vector<RefusedLine> rehearsalRefusals(const std::vector<PassPlan>& passes, db::Dialect dialect,
                                           db::PlainStrings strings) {
  std::vector<RefusedLine> refused;
  for (const PassPlan& pass : passes) {
    textio::TextFile script;
    try {
      script.bind(pass.scriptFile);
      script.openForReading();
      for (long number = 1; !script.atEnd(); ++number) {
        for (LineObstacle& obstacle : rehearsalObstacles(script.readLine(), dialect, strings)) {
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

std::string rehearsalEndedText(const std::string& logFile) {
  return "Rehearsal stopped: the statement of the last record in " + logFile +
         " ended the rehearsal's transaction, so what the lines before it did on this connection, and what "
         "that statement did, was committed and is kept in the database; no later line was run";
}

}  // namespace engine
