#pragma once

#include <string>
#include <vector>

#include "db/Dialect.h"
#include "db/StatementText.h"
#include "engine/PassPlan.h"

namespace engine {

// A script line that a rehearsal cannot run: it would end or change the one transaction the rehearsal
// rolls back at its end, or does what that rollback cannot undo.
struct RefusedLine {
  std::string scriptFile;  // full file name
  long number;             // counting from 1, as a pass reads the lines
  std::string command;     // the words that make it so ("COMMIT", "dblink_exec")
  std::string reason;
};

// Why a statement line cannot be rehearsed on a server of the dialect, empty when it can. Each statement
// in the line is looked at by its words, with '...' strings read as `strings` says (the server's
// standard_conforming_strings): transaction control by its first words (COMMIT, ROLLBACK, SAVEPOINT,
// RELEASE, SET TRANSACTION; on PostgreSQL also END, ABORT, PREPARE TRANSACTION); on Firebird an
// autonomous transaction, which commits by itself (WITH AUTONOMOUS TRANSACTION anywhere, IN AUTONOMOUS
// TRANSACTION in an EXECUTE BLOCK); on PostgreSQL what acts outside the transaction (dblink and
// dblink_exec, COPY to a file or a program and COPY from a program, lo_export) and what changes how
// strings are read (standard_conforming_strings, set_config). What cannot run inside a transaction at
// all (VACUUM, CREATE DATABASE, ...) is rehearsed: it fails there as it fails in the real run.
struct LineObstacle {
  std::string command;
  std::string reason;
};
std::vector<LineObstacle> rehearsalObstacles(const std::string& line, db::Dialect dialect,
                                             db::PlainStrings strings = db::PlainStrings::Standard);

// Every line of the passes' scripts that cannot be rehearsed, in order. A script that cannot be read is
// passed over: the rehearsal then ends on it as the run would.
std::vector<RefusedLine> rehearsalRefusals(const std::vector<PassPlan>& passes, db::Dialect dialect,
                                           db::PlainStrings strings = db::PlainStrings::Standard);

// "insert_KRU_p.sql line 3 cannot be rehearsed (COMMIT): it would end the rehearsal's transaction".
std::string refusalText(const RefusedLine& line);

// After the refused lines: "Rehearsal refused: nothing was run".
inline constexpr const char* kRehearsalRefused = "Rehearsal refused: nothing was run";

// What ends a rehearsal whose transaction a statement ended after all (the last record of `logFile`).
std::string rehearsalEndedText(const std::string& logFile);

}  // namespace engine
