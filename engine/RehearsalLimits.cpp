/*
 * Reads the scripts of the planned passes line by line and notes the lines whose result in a
 * rehearsal may not hold for the real run. Each line is split into statements and each statement
 * into words, and the checks compare those words alone, without asking a database. On Firebird the
 * walk also remembers the names that earlier lines defined, kept apart per connection, so the
 * order of passes and lines decides what is found.
 */
#include "engine/RehearsalLimits.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "db/StatementText.h"
#include "engine/ScriptReading.h"
#include "textio/IoError.h"

namespace engine {

namespace {

constexpr std::array<std::string_view, 9> kNamedObjects = {
    "TABLE", "VIEW", "PROCEDURE", "FUNCTION", "GENERATOR", "SEQUENCE", "DOMAIN", "EXCEPTION", "PACKAGE"};

bool holds(const std::vector<std::string>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

// The words of `run` must stand next to each other. Without a match search() gives an empty range
// at the end, which is what the comparison tests.
bool holdsInOrder(const std::vector<std::string>& words, std::initializer_list<std::string_view> run) {
  return std::ranges::search(words, run).begin() != words.end();
}

// The object a Firebird DDL statement creates or alters, with the verb, when it names one.
struct Defined {
  std::string name;
  std::string verb;  // "creates" or "alters"
};

// `kind` is the position of the object's kind, and the name follows it: CREATE TABLE T gives 1 and
// T, CREATE OR ALTER VIEW V gives 3 and V, told as "creates".
std::optional<Defined> definedObject(const std::vector<std::string>& words) {
  std::size_t kind = 0;
  std::string verb = "creates";
  if (words.size() > 3 && words[0] == "CREATE" && words[1] == "OR" && words[2] == "ALTER") {
    kind = 3;
  } else if (!words.empty() && (words[0] == "CREATE" || words[0] == "RECREATE")) {
    kind = 1;
  } else if (!words.empty() && words[0] == "ALTER") {
    kind = 1;
    verb = "alters";
  } else {
    return std::nullopt;
  }
  // The size test has to come first: it keeps both words[kind] and words[kind + 1] inside the
  // statement, so a lone CREATE ends here.
  if (kind + 1 >= words.size() || std::ranges::find(kNamedObjects, words[kind]) == kNamedObjects.end()) {
    return std::nullopt;
  }
  return Defined{words[kind + 1], verb};
}

// Where a name was defined, for the lines after it on the same connection.
struct Definition {
  std::string scriptFile;
  long line;
  std::string verb;
};

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::optional<std::string> sequenceChange(const std::vector<std::string>& words) {
  for (const char* function : {"NEXTVAL", "SETVAL", "GEN_ID"}) {
    if (holds(words, function)) {
      return function;
    }
  }
  if (holdsInOrder(words, {"NEXT", "VALUE", "FOR"})) {
    return "NEXT VALUE FOR";
  }
  if (holdsInOrder(words, {"SET", "GENERATOR"})) {
    return "SET GENERATOR";
  }
  if (holdsInOrder(words, {"ALTER", "SEQUENCE"})) {
    return "ALTER SEQUENCE";
  }
  return std::nullopt;
}

// SET CONSTRAINTS has ALL or a list of names before DEFERRED, so there the word may stand anywhere
// in the statement.
bool defersConstraint(const std::vector<std::string>& words) {
  return holdsInOrder(words, {"INITIALLY", "DEFERRED"}) ||
         (holdsInOrder(words, {"SET", "CONSTRAINTS"}) && holds(words, "DEFERRED"));
}

}  // namespace

std::vector<ScriptNote> unprovableLines(const std::vector<PassPlan>& passes, db::Dialect dialect) {
  std::vector<ScriptNote> notes;
  // Per connection: what its earlier lines defined. Each pass's query is one connection.
  std::map<PassQuery, std::map<std::string, Definition>> defined;
  for (const PassPlan& pass : passes) {
    // Passes with the same query share this map, so a later script is checked against the names an
    // earlier one defined.
    std::map<std::string, Definition>& names = defined[pass.query];
    // A read error ends this pass only: the notes already made stay, and the next pass is still
    // read.
    try {
      forEachScriptLine(pass.scriptFile, [&](long number, const std::string& line) {
        // Declared outside the statement loop, so a line gets one note at most, with the first
        // reason found.
        std::optional<std::string> note;
        for (const std::vector<std::string>& words : db::statementWords(line, dialect)) {
          if (dialect == db::Dialect::Firebird && !note) {
            for (const std::string& word : words) {
              if (const auto earlier = names.find(word); earlier != names.end()) {
                note = "not provable: it uses " + word + ", which " + fileName(earlier->second.scriptFile) +
                       " line " + std::to_string(earlier->second.line) + " " + earlier->second.verb +
                       "; Firebird's DDL takes effect at its commit, which a rehearsal never reaches, so "
                       "it may fail here though the real run runs it";
                break;
              }
            }
          }
          if (const auto change = sequenceChange(words); change && !note) {
            note = "not provable: " + *change +
                   " changes a sequence or generator, which the rollback does not undo: the real run takes "
                   "other values";
          }
          if (dialect == db::Dialect::PostgreSQL && defersConstraint(words) && !note) {
            note =
                "not provable: a deferred constraint is checked at the commit, which a rehearsal never "
                "reaches: lines that break it may pass here and fail in the real run";
          }
          // Recorded after the lookup above, so that a CREATE does not match its own name, and
          // even when the line already has a note.
          if (dialect == db::Dialect::Firebird) {
            if (const auto object = definedObject(words)) {
              names.insert_or_assign(object->name, Definition{pass.scriptFile, number, object->verb});
            }
          }
        }
        if (note) {
          notes.push_back({pass.scriptFile, number, NoteKind::NotProvable, std::move(*note)});
        }
      });
    } catch (const textio::IoError&) {
      // The rehearsal meets the same error where the run would.
    }
  }
  return notes;
}

}  // namespace engine
