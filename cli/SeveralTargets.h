#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/TargetRun.h"
#include "cli/Targets.h"
#include "engine/UpdateEngine.h"

namespace cli {

// How several targets are run and reported.
struct SeveralTargetsSettings {
  Mode mode = Mode::Run;
  int jobs = 1;           // targets at once
  bool progress = false;  // one line per finished target on `progressOut`
  bool verbose = false;   // a failed connect's reason among the target's messages
  std::vector<std::string> secrets;
  std::string summaryFile;  // summary.csv, in the current directory
};

// Runs every group, up to `jobs` at once, each on a connection of its own. Each target's messages are
// printed on `out` together once it has finished, under a line naming it; then the summary table, and
// the same written to the summary file. Returns the worst exit status of the targets. Throws
// OutputError when `out` cannot be written and textio::IoError when the summary file cannot.
int runSeveralTargets(const std::vector<TargetGroup>& groups, const engine::EngineSettings& engineSettings,
                      const SeveralTargetsSettings& settings, std::FILE* out, std::FILE* progressOut);

}  // namespace cli
