#include "engine/ScriptNotes.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "db/DbError.h"
#include "db/StatementText.h"
#include "engine/ScriptReading.h"
#include "textio/IoError.h"

namespace engine {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kSentAsNull = " (a ':' before a name) will be sent as NULL";
constexpr const char* kOnlyComments =
    "fails: the line holds only comments, which Firebird takes for no statement (\"Unexpected end of "
    "command\")";
constexpr const char* kSeveralWithParameters =
    "fails: SQL Error: ERROR:  cannot insert multiple commands into a prepared statement";

bool startsWith(const std::vector<std::string>& words, std::initializer_list<std::string_view> wanted) {
  return words.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), words.begin());
}

bool holds(const std::vector<std::string>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

// Firebird statements whose body is PSQL, where ';' ends the body's statements, not the line's.
bool hasPsqlBody(const std::vector<std::string>& words) {
  if (startsWith(words, {"EXECUTE", "BLOCK"})) {
    return true;
  }
  std::size_t kind = 0;
  if (startsWith(words, {"CREATE", "OR", "ALTER"})) {
    kind = 3;
  } else if (startsWith(words, {"CREATE"}) || startsWith(words, {"ALTER"}) ||
             startsWith(words, {"RECREATE"})) {
    kind = 1;
  } else {
    return false;
  }
  if (kind >= words.size()) {
    return false;
  }
  const std::string& object = words[kind];
  return object == "PROCEDURE" || object == "TRIGGER" || object == "FUNCTION" || object == "PACKAGE";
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
  const std::vector<std::vector<std::string>> statements = db::statementWords(line, dialect);
  const long pieces = static_cast<long>(db::wordsBetweenSemicolons(line, dialect).size());
  const std::string parameters = plural(statement.parameterCount, "parameter", "parameters");
  if (dialect == db::Dialect::Firebird) {
    // The server prepares the text first: what fails there is the line's one failure.
    const db::FirebirdReading reading = db::firebirdReading(statement.sql);
    if (reading.onlyComments) {
      notes.push_back({NoteKind::Fails, kOnlyComments});
      return notes;
    }
    if (pieces > 1 && !(!statements.empty() && hasPsqlBody(statements.front()))) {
      notes.push_back(
          {NoteKind::Fails, "fails: the line holds " + plural(pieces, "statement", "statements") +
                                "; Firebird takes it as one, where ';' is a syntax error (\"Token "
                                "unknown\")"});
      return notes;
    }
    if (!statements.empty() && startsWith(statements.front(), {"SET", "TRANSACTION"})) {
      notes.push_back({NoteKind::Fails, "fails: Statement is not allowed"});
    }
    if (reading.markers != statement.parameterCount) {
      notes.push_back({NoteKind::Fails, "fails: Input parameter count is less then expected"});
    } else if (statement.parameterCount > 0) {
      notes.push_back({NoteKind::Warning, "warning: " + parameters + kSentAsNull});
    }
  } else if (pieces > 1 && statement.parameterCount > 0) {
    // Parameters take the extended protocol, which carries one statement.
    notes.push_back({NoteKind::Fails, kSeveralWithParameters});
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
  for (const std::vector<std::string>& words : statements) {
    if ((startsWith(words, {"UPDATE"}) || startsWith(words, {"DELETE"})) && !holds(words, "WHERE")) {
      notes.push_back(
          {NoteKind::Warning, "warning: " + words.front() + " without WHERE changes every row of its table"});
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
      return "warning";
  }
  return "warning";
}

}  // namespace engine
