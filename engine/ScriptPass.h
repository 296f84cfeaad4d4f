#pragma once

#include <cstdint>
#include <string>

#include "db/TZQuery.h"
#include "textio/TextFile.h"

namespace engine {

class LineJournal;
class OperatorServices;
class RunObserver;

// What a statement's failure leads to in a pass.
enum class FailurePolicy {
  Counted,  // the operator sees the failure, it is logged, and the run's failure count goes up
  LogOnly,  // it is only logged
};

// One pass of an update run: which script runs on which query, where its failures are logged and how
// they count.
struct ScriptPass {
  int number;              // 1..3, as the observer sees it
  std::string scriptFile;  // full file name
  std::string logFile;     // as given, relative to the current directory
  db::TZQuery& query;
  FailurePolicy policy;
  // The journal of the query's database, or none when the journal is off.
  const LineJournal* journal;
  // The query's connection is a rehearsal's: what its lines do is rolled back when it ends.
  bool rehearsal = false;
};

// The run's script bytes as measured when its first pass starts: those of the passes before this one, of
// this one's script and of all its passes.
struct ScriptBytes {
  std::uint64_t before;
  std::uint64_t size;
  std::uint64_t total;
};

// Where a pass reports to.
struct PassReporting {
  OperatorServices& services;
  RunObserver& observer;
  int& failureCount;
  ScriptBytes bytes;
};

// The size of a script file, or 0 when it cannot be read (its pass then fails when it opens it).
std::uint64_t scriptSize(const std::string& scriptFile) noexcept;

// Runs every line of the script as one statement on the pass's query. Opens the script for reading
// (a missing one fails before the log is touched), then creates the log, emptying an existing one; both
// files stay open for the caller to close. Only the execution of a statement is guarded: its failure goes
// through the policy and the pass goes on. When the failure left the connection unusable, the pass ends
// after the policy with db::ConnectionLost, whose text says so and names the log holding that statement.
// File errors, a line the query refuses when it is set and errors of the operator services end the pass
// with their exception.
// With a journal, a line whose key it holds is skipped (the observer hears statementSkipped()), and every
// other line is run with its journal row in its own transaction. A row whose key the table holds already
// (another run did the line meanwhile) leaves the line undone and counts it as skipped; any other row that
// cannot be written is logged as that line's failure and ends the pass with JournalError naming the line,
// that line's work rolled back. The observer hears workCommitted() for each line that succeeded outside a
// rehearsal, and for the statement that ended a rehearsal's transaction.
void runScriptPass(const ScriptPass& pass, textio::TextFile& script, textio::TextFile& log,
                   const PassReporting& reporting);

}  // namespace engine
