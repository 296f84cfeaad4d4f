#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

class UpdateEngine;

// What a check found about one database, without changing it.
enum class Verdict {
  Refused,      // validation or a connect refused it, with the run's message
  Current,      // version 3400, or a later one, is recorded
  NeedsUpdate,  // the version table answers and holds neither
  CannotTell,   // the probe failed: no version table, or a schema prefix that does not fit; or, with
                // the journal on, a journal table that cannot be read
};

// A line whose bytes an earlier line of its script holds too: the journal knows it by its place among
// those equal lines (its occurrence), not by its number.
struct LineCopy {
  long line = 0;        // its number in the script, from 1
  long firstLine = 0;   // the first line of those bytes
  long occurrence = 0;  // 2 for the second copy, ...
  auto operator<=>(const LineCopy&) const = default;
};

// A script a run would read, and how many statements it holds as a pass reads them.
struct ScriptLines {
  std::string scriptFile;        // full file name
  std::optional<long> lines;     // none when it cannot be read
  std::string error;             // why it cannot be read ("File not found")
  std::optional<long> left;      // with the journal on: the lines its journal does not hold, which a run runs
  std::vector<LineCopy> copies;  // with the journal on: its lines that repeat an earlier one, in order
};

struct VersionCheck {
  Verdict verdict = Verdict::Refused;
  // The version table's rows, each "NU_VERSAO / NU_VERSAO_BANCO" as the server gives them as text.
  std::vector<std::string> versionRows;
  std::string probeError;            // CannotTell: the probe's error text
  std::vector<ScriptLines> scripts;  // NeedsUpdate: the passes' scripts, in their order
  // Once connected: the run locks another run holds now (heldRunLocks()), each as a sentence.
  std::vector<std::string> heldLocks;
};

// Validates and connects as a run does (showing the same refusal messages), probes the version table
// and, when the update is needed, counts the lines of the scripts the run would read. Opens no log, runs
// no script line and stamps nothing; the probe's result is closed afterwards. With the journal on it
// reads the journals, creating none, and counts the lines each script has left. It takes no run lock
// and says which ones another run holds. Errors other than the
// probe's and the journal's (a failed message) escape.
VersionCheck checkVersion(UpdateEngine& engine);

}  // namespace engine
