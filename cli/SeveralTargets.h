#pragma once

#include <cstdio>
#include <stdexcept>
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
  std::string summaryFile;  // summaryFileName(mode): the folder it names is made when missing
};

// The threads that --jobs asks for could not be started; nothing was run. The text says why.
class ThreadsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs every group, up to `jobs` at once, each on a connection of its own. Each target's messages are
// printed on `out` together once it has finished, under a line naming it; then the summary table, and
// the same written to the summary file. Returns the worst exit status of the targets. Throws
// ThreadsError before anything runs, and textio::IoError when the summary file cannot be written. Once
// `out` cannot be written, the runs in flight go on to their end and no other group starts (its row
// says "not started"); the summary file is written, then OutputError is thrown, its text saying so.
// A `progressOut` that cannot be written only ends the progress lines.
int runSeveralTargets(const std::vector<TargetGroup>& groups, const engine::EngineSettings& engineSettings,
                      const SeveralTargetsSettings& settings, std::FILE* out, std::FILE* progressOut);

}  // namespace cli
