#include "engine/ScriptNotes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "db/DbError.h"
#include "db/StatementText.h"
#include "engine/ScriptReading.h"
#include "textio/IoError.h"

namespace engine {

namespace {

using db::ServerToken;
using Tokens = std::vector<ServerToken>;

constexpr std::int64_t kManyMarkers = 10'000'000'000;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kSentAsNull = " (a ':' before a name) will be sent as NULL";
constexpr const char* kOnlyComments =
    "fails: the line holds only comments, which Firebird takes for no statement (\"Unexpected end of "
    "command\")";
constexpr const char* kSeveralWithParameters =
    "fails: SQL Error: ERROR:  cannot insert multiple commands into a prepared statement";
constexpr const char* kColon =
    "fails: \"::\" goes to the server as ':', which PostgreSQL takes for a syntax error (\"syntax error at "
    "or near \":\"\"); write a cast as CAST(x AS type)";
constexpr const char* kFirebirdColon =
    "fails: \"::\" goes to the server as ':', which Firebird takes for a syntax error outside a PSQL body "
    "(\"Token unknown\"); write a cast as CAST(x AS type)";

bool isWord(const ServerToken& token, std::string_view word) {
  return token.kind == ServerToken::Kind::Word && token.text == word;
}

bool isSymbol(const ServerToken& token, std::string_view symbol) {
  return token.kind == ServerToken::Kind::Symbol && token.text == symbol;
}

bool startsWith(const Tokens& tokens, std::initializer_list<std::string_view> wanted) {
  return tokens.size() >= wanted.size() &&
         std::equal(wanted.begin(), wanted.end(), tokens.begin(),
                    [](std::string_view word, const ServerToken& token) { return isWord(token, word); });
}

// Firebird statements whose body is PSQL, where ';' ends the body's statements, not the line's, and a
// ':' names a variable.
bool hasPsqlBody(const Tokens& tokens) {
  if (startsWith(tokens, {"EXECUTE", "BLOCK"})) {
    return true;
  }
  std::size_t kind = 0;
  if (startsWith(tokens, {"CREATE", "OR", "ALTER"})) {
    kind = 3;
  } else if (startsWith(tokens, {"CREATE"}) || startsWith(tokens, {"ALTER"}) ||
             startsWith(tokens, {"RECREATE"})) {
    kind = 1;
  } else {
    return false;
  }
  return kind < tokens.size() &&
         std::ranges::any_of(
             std::initializer_list<std::string_view>{"PROCEDURE", "TRIGGER", "FUNCTION", "PACKAGE"},
             [&](std::string_view object) { return isWord(tokens[kind], object); });
}

// A ':' the server reads as a token of its own, outside an array's bounds (the cast "::" and ":=" of
// PostgreSQL are tokens of their own).
bool holdsLoneColon(const Tokens& tokens) {
  return std::ranges::any_of(tokens,
                             [](const ServerToken& t) { return isSymbol(t, ":") && t.brackets == 0; });
}

// Whether the token at `at` is still inside the parentheses, if any, around a statement at `depth`.
bool inGroup(const Tokens& tokens, std::size_t at, int depth) {
  return tokens[at].parentheses >= depth;
}

// The statement verbs that may follow a WITH list.
bool isVerbAfterWith(const ServerToken& token) {
  return std::ranges::any_of(std::initializer_list<std::string_view>{"SELECT", "INSERT", "UPDATE", "DELETE",
                                                                     "MERGE", "VALUES", "TABLE"},
                             [&](std::string_view verb) { return isWord(token, verb); });
}

// The position of the verb of the statement that begins at `start`: that word, or after a WITH list the
// first verb at the same depth after a query of the list that no ',' follows.
std::optional<std::size_t> verbOf(const Tokens& tokens, std::size_t start) {
  if (tokens[start].kind != ServerToken::Kind::Word) {
    return std::nullopt;
  }
  if (!isWord(tokens[start], "WITH")) {
    return start;
  }
  const int depth = tokens[start].parentheses;
  bool afterQuery = false;
  for (std::size_t at = start + 1; at < tokens.size() && inGroup(tokens, at, depth); ++at) {
    const ServerToken& token = tokens[at];
    if (token.parentheses != depth) {
      continue;
    }
    if (isSymbol(token, ")")) {
      afterQuery = true;
    } else if (isSymbol(token, ",")) {
      afterQuery = false;
    } else if (afterQuery && isVerbAfterWith(token)) {
      return at;
    }
  }
  return std::nullopt;
}

// An UPDATE or DELETE at `verb` that changes every row of its table: no WHERE of its own (one inside
// parentheses belongs to another query) and, on Firebird, no ROWS that limits it.
bool changesEveryRow(const Tokens& tokens, std::size_t verb, db::Dialect dialect) {
  const bool update = isWord(tokens[verb], "UPDATE");
  if (!update && !isWord(tokens[verb], "DELETE")) {
    return false;
  }
  // Firebird's UPDATE OR INSERT inserts or updates the rows its MATCHING names.
  if (update && dialect == db::Dialect::Firebird && verb + 1 < tokens.size() &&
      isWord(tokens[verb + 1], "OR")) {
    return false;
  }
  const int depth = tokens[verb].parentheses;
  for (std::size_t at = verb + 1; at < tokens.size() && inGroup(tokens, at, depth); ++at) {
    if (tokens[at].parentheses == depth &&
        (isWord(tokens[at], "WHERE") || (dialect == db::Dialect::Firebird && isWord(tokens[at], "ROWS")))) {
      return false;
    }
  }
  return true;
}

// The verbs of the UPDATE and DELETE statements in a statement that change every row: the statement's
// own, and those in parentheses (a PostgreSQL WITH query that changes rows).
std::vector<std::string> everyRowChanges(const Tokens& tokens, db::Dialect dialect) {
  std::vector<std::string> verbs;
  for (std::size_t start = 0; start < tokens.size(); ++start) {
    if (start > 0 && !isSymbol(tokens[start - 1], "(")) {
      continue;
    }
    if (const auto verb = verbOf(tokens, start); verb && changesEveryRow(tokens, *verb, dialect)) {
      verbs.push_back(tokens[*verb].text);
    }
  }
  return verbs;
}

// The highest parameter marker "$n" a PostgreSQL server reads in a text, as written; none for none.
struct Marker {
  std::int64_t number = 0;
  std::string_view text;
};

Marker highestMarker(const std::vector<Tokens>& statements) {
  Marker highest;
  for (const Tokens& tokens : statements) {
    for (const ServerToken& token : tokens) {
      const std::string_view text = token.text;
      if (token.kind != ServerToken::Kind::Word || text.size() < 2 || text.front() != '$' ||
          !std::ranges::all_of(text.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      std::string_view digits = text.substr(1);
      digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
      // Ten digits are more than any count of parameters.
      const std::int64_t number = digits.empty() ? 0
                                  : digits.size() > 10
                                      ? kManyMarkers
                                      : static_cast<std::int64_t>(std::stoll(std::string(digits)));
      if (number > highest.number) {
        highest = {number, text};
      }
    }
  }
  return highest;
}

std::string plural(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<LineNote> lineNotes(std::string_view line, db::Dialect dialect) {
  db::StatementText statement;
  try {
    // As the pass sets the line on its query.
    statement = db::checkStatementText(db::withLineEnds(std::string(line)), dialect);
  } catch (const db::DbError& e) {
    return {{NoteKind::StopsRun, std::string("the run stops here: ") + e.what() +
                                     "; the lines before it will have been committed"}};
  }
  if (db::isEmptyStatement(statement.sql)) {
    return {{NoteKind::Fails, "fails: SQL Query is empty"}};
  }
  std::vector<LineNote> notes;
  if (line.starts_with(kByteOrderMark)) {
    notes.push_back({NoteKind::Fails,
                     "fails: the line begins with a UTF-8 byte order mark, which goes to the server as it "
                     "stands (only the one a file begins with is skipped)"});
  }
  // What the server reads is the text as the parameter check sends it.
  const std::vector<Tokens> statements = db::serverStatements(statement.sql, dialect);
  const long pieces = static_cast<long>(db::wordsBetweenSemicolons(statement.sql, dialect).size());
  const std::string parameters = plural(statement.parameterCount, "parameter", "parameters");
  if (dialect == db::Dialect::Firebird) {
    // The server prepares the text first: what fails there is the line's one failure.
    if (statements.empty()) {
      notes.push_back({NoteKind::Fails, kOnlyComments});
      return notes;
    }
    const Tokens& tokens = statements.front();
    const bool psql = hasPsqlBody(tokens);
    if (pieces > 1 && !psql) {
      notes.push_back(
          {NoteKind::Fails, "fails: the line holds " + plural(pieces, "statement", "statements") +
                                "; Firebird takes it as one, where ';' is a syntax error (\"Token "
                                "unknown\")"});
      return notes;
    }
    if (!psql && holdsLoneColon(tokens)) {
      notes.push_back({NoteKind::Fails, kFirebirdColon});
      return notes;
    }
    if (isWord(tokens.front(), "WITH")) {
      if (const auto verb = verbOf(tokens, 0); verb && !isWord(tokens[*verb], "SELECT")) {
        notes.push_back({NoteKind::Fails, "fails: Firebird takes WITH only before a SELECT, so " +
                                              tokens[*verb].text +
                                              " is a syntax error there (\"Token unknown\")"});
        return notes;
      }
    }
    if (startsWith(tokens, {"SET", "TRANSACTION"})) {
      notes.push_back({NoteKind::Fails, "fails: Statement is not allowed"});
    }
    const auto markers = std::ranges::count_if(tokens, [](const ServerToken& t) { return isSymbol(t, "?"); });
    if (markers != statement.parameterCount) {
      notes.push_back({NoteKind::Fails, "fails: Input parameter count is less then expected"});
    } else if (statement.parameterCount > 0) {
      notes.push_back({NoteKind::Warning, "warning: " + parameters + kSentAsNull});
    }
  } else if (std::ranges::any_of(statements, holdsLoneColon)) {
    // The server parses the whole text before it runs any of it.
    notes.push_back({NoteKind::Fails, kColon});
    return notes;
  } else if (pieces > 1 && statement.parameterCount > 0) {
    // Parameters take the extended protocol, which carries one statement.
    notes.push_back({NoteKind::Fails, kSeveralWithParameters});
  } else if (const Marker marker = highestMarker(statements); marker.number > statement.parameterCount) {
    notes.push_back({NoteKind::Fails, "fails: PostgreSQL reads a parameter " + std::string(marker.text) +
                                          " in the text, which goes with " + parameters});
  } else if (marker.number < statement.parameterCount) {
    notes.push_back({NoteKind::Fails, "fails: the text goes with " + parameters +
                                          ", which PostgreSQL does not read: a ':name' right after a name "
                                          "or a number is sent joined to it (a:b as a$1)"});
  } else {
    if (statement.parameterCount > 0) {
      notes.push_back({NoteKind::Warning, "warning: " + parameters + kSentAsNull});
    }
    if (pieces > 1) {
      notes.push_back({NoteKind::Warning, "warning: the line holds " +
                                              plural(pieces, "statement", "statements") +
                                              "; it goes to the server whole, as one"});
    }
  }
  for (const Tokens& tokens : statements) {
    for (const std::string& verb : everyRowChanges(tokens, dialect)) {
      notes.push_back(
          {NoteKind::Warning, "warning: " + verb + " without WHERE changes every row of its table"});
    }
  }
  return notes;
}
std::vector<ScriptNote> scriptNotes(const std::vector<PassPlan>& passes, db::Dialect dialect) {
  std::vector<ScriptNote> notes;
  for (const PassPlan& pass : passes) {
    try {
      forEachScriptLine(pass.scriptFile, [&](long number, const std::string& line) {
        for (LineNote& note : lineNotes(line, dialect)) {
          notes.push_back({pass.scriptFile, number, note.kind, std::move(note.text)});
        }
      });
    } catch (const textio::IoError&) {
      // The run meets the same error where it opens the script.
    }
  }
  return notes;
}

bool stopsRun(const std::vector<ScriptNote>& notes) {
  return std::ranges::any_of(notes, [](const ScriptNote& note) { return note.kind == NoteKind::StopsRun; });
}

std::string noteText(const ScriptNote& note) {
  return std::filesystem::path(note.scriptFile).filename().string() + " line " + std::to_string(note.line) +
         ": " + note.text;
}

std::string_view noteKindWord(NoteKind kind) {
  switch (kind) {
    case NoteKind::StopsRun:
      return "stops-run";
    case NoteKind::Fails:
      return "fails";
    case NoteKind::Warning:
    case NoteKind::NotProvable:
      return "warning";
  }
  return "warning";
}

}  // namespace engine
