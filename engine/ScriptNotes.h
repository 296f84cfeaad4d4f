#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Dialect.h"
#include "engine/PassPlan.h"

namespace engine {

// How a script line that a pass would not run as an ordinary statement affects the run.
enum class NoteKind {
  StopsRun,     // setting the text throws: the run ends there, the lines before it committed
  Fails,        // the statement fails, known without a server
  Warning,      // it runs, but perhaps not as its writer meant
  NotProvable,  // a rehearsal runs it, but the real run may end otherwise (RehearsalLimits.h)
};

// What the line will do, as "the run stops here: ...", "fails: ...", "warning: ..." or "not provable: ...".
struct LineNote {
  NoteKind kind;
  std::string text;
};

// A note on one line of a script.
struct ScriptNote {
  std::string scriptFile;  // full file name
  long line;               // counting from 1, as a pass reads the lines
  NoteKind kind;
  std::string text;
};

// The notes on one script line read by a pass, on a connection of the dialect, from the same rules the
// query component applies when the line is set and executed: a text the parameter check refuses stops
// the run; an empty text fails with "SQL Query is empty"; a line starting with a byte order mark fails,
// as only a file's first one is skipped. The rest reads the text the parameter check sends as the
// dialect's server reads it (db::serverStatements). On Firebird, which prepares the text first, one
// failure there is the line's only note: a line of only comments, several statements outside a PSQL body,
// a ':' (a "::" the check sends as one) outside a PSQL body and an array's bounds, a WITH list before
// anything but a SELECT; then a statement kind the driver refuses (SET TRANSACTION) and input parameters
// the server counts otherwise than the component (a '?' outside quotes, a ":name" in a "--" comment)
// fail. On PostgreSQL a ':' outside an array's bounds fails the whole line, several statements with
// ":name" parameters fail, as the protocol for parameters carries one statement, and so does a text whose
// "$n" markers, as the server reads them, are more or fewer than the parameters sent. Warnings: ":name"
// parameters sent as NULL, several statements on a PostgreSQL line, an UPDATE or DELETE without a WHERE
// of its own (not one in parentheses) as a statement, after a WITH list or as a WITH query. None for an
// ordinary statement.
std::vector<LineNote> lineNotes(std::string_view line, db::Dialect dialect);

// The notes on every line of the passes' scripts, in order. A script that cannot be read is passed
// over: the run meets that error where it opens it.
std::vector<ScriptNote> scriptNotes(const std::vector<PassPlan>& passes, db::Dialect dialect);

// True when one of the notes stops the run.
bool stopsRun(const std::vector<ScriptNote>& notes);

// "insert_KRU_p.sql line 3: the run stops here: ...".
std::string noteText(const ScriptNote& note);

// "stops-run", "fails" or "warning"; a line a rehearsal cannot prove is a warning to a reader of the
// report, which marks it apart.
std::string_view noteKindWord(NoteKind kind);

}  // namespace engine
