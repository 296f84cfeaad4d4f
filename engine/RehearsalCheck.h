#pragma once

#include <string>
#include <vector>

#include "db/Dialect.h"
#include "engine/PassPlan.h"

namespace engine {

// A script line that a rehearsal cannot run: it would end or change the one transaction the rehearsal
// rolls back at its end, or cannot run inside a transaction at all.
struct RefusedLine {
  std::string scriptFile;  // full file name
  long number;             // counting from 1, as a pass reads the lines
  std::string command;     // the words that make it so ("COMMIT", "CREATE DATABASE")
  std::string reason;
};

// Why a statement line cannot be rehearsed on a server of the dialect, empty when it can. Each statement
// in the line is looked at by its first words: transaction control (COMMIT, ROLLBACK, SAVEPOINT, RELEASE,
// SET TRANSACTION; on PostgreSQL also END, ABORT, PREPARE TRANSACTION), what runs only outside a
// transaction (CREATE or DROP DATABASE; on PostgreSQL also VACUUM, tablespaces, ALTER SYSTEM, concurrent
// index builds), and on Firebird an EXECUTE BLOCK with an autonomous transaction, which commits by itself.
struct LineObstacle {
  std::string command;
  std::string reason;
};
std::vector<LineObstacle> rehearsalObstacles(const std::string& line, db::Dialect dialect);

// Every line of the passes' scripts that cannot be rehearsed, in order. A script that cannot be read is
// passed over: the rehearsal then ends on it as the run would.
std::vector<RefusedLine> rehearsalRefusals(const std::vector<PassPlan>& passes, db::Dialect dialect);

// "insert_KRU_p.sql line 3 cannot be rehearsed (COMMIT): it would end the rehearsal's transaction".
std::string refusalText(const RefusedLine& line);

}  // namespace engine
