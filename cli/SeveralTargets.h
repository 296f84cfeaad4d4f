#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/TargetRun.h"
#include "cli/TargetWatch.h"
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
  TargetReporting reporting;
  // The first `canary` groups run first; the others start only when all of those succeeded
  // (succeeded()), and are skipped otherwise. 0: all run as one wave.
  std::size_t canary = 0;
  // Told of each group as it starts and ends, with its run's hooks; none when nullptr.
  TargetWatch* watch = nullptr;
};

// Why a target was not started (TargetOutcome::Skipped), as its result's lastMessage gives it.
inline constexpr const char* kCanaryFailed = "not every canary target succeeded";
inline constexpr const char* kStandardOutputFailed = "standard output could not be written";

// The threads that --jobs asks for could not be started; nothing was run. The text says why.
class ThreadsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each target as named, with its group's result, in the order given; and the command's exit status.
struct SeveralTargetsResult {
  int exitStatus = 0;
  std::vector<TargetRecord> targets;
  // Why `out` could not be written, what went on and where the summary is; empty while it could.
  std::string outputError;
};

// Runs every group, up to `jobs` at once, each on a connection of its own, the canary wave first. Each
// target's messages are printed on `out` together once it has finished, under a line naming it; then the
// summary table, and the same written to the summary file. The exit status is the worst of the targets
// that ran. Throws ThreadsError before anything runs, and textio::IoError when the summary file cannot
// be written. Once `out` cannot be written, the runs in flight go on to their end and no other group
// starts (skipped): a group starts only once every result that finished before has been shown. The
// summary file is still written and outputError says so. A `progressOut` that cannot be written only
// ends the progress lines.
SeveralTargetsResult runSeveralTargets(const std::vector<TargetGroup>& groups,
                                       const engine::EngineSettings& engineSettings,
                                       const SeveralTargetsSettings& settings, std::FILE* out,
                                       std::FILE* progressOut);

}  // namespace cli
