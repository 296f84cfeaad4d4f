#pragma once

#include <string>
#include <vector>

#include "cli/TargetRecord.h"
#include "engine/ScriptNotes.h"

namespace cli {

// What one command did, for a program to read.
struct RunReport {
  runs::Mode mode = runs::Mode::Run;
  std::string version;  // "3.4"
  int exitStatus = 0;   // the status the command returns
  std::string started;  // ISO 8601 in UTC, "2026-12-17T20:20:00Z"
  double seconds = 0;
  bool finished = true;  // false while the command runs
  std::vector<TargetRecord> targets;
  std::vector<engine::ScriptNote> notes;  // the same for every target
};

// The report as one JSON document: {"report": 1, "program", "version", "mode", "finished", "exitStatus",
// "changed" (changedTargets), "started", "seconds", "targets": [...]}, each target with "target",
// "database", "server", "outcome" (outcomeWord), "exitStatus", "stamped", "changed", "message" (a
// skipped target's: why it was not started), "error" (null when none), "logFolder", "passes", "notes"
// and "at", in that order, every field present on every outcome. While the command runs ("finished"
// false) its "exitStatus" is null, and a target not ended is "waiting" or "running" with a null
// "exitStatus" and its passes so far; a running one's "at" is {"script", "linesDone"} of its pass, every
// other target's null. Texts are the bytes the logs and messages hold, as frontend::utf8Text gives them.
std::string reportJson(const RunReport& report);

// Now, as the report's "started" gives it.
std::string utcTimestamp();

}  // namespace cli
