#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/TargetRecord.h"
#include "engine/EngineSettings.h"
#include "runs/SeveralTargets.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"

namespace cli {

// Why a target was not started after standard output failed, as its result's lastMessage gives it.
inline constexpr const char* kStandardOutputFailed = "standard output could not be written";

// A rehearsal's last line: "12 lines rehearsed, 2 would fail, 1 not provable".
std::string rehearsalClosingLine(long statements, long failures, long unprovableLines);

// How one target's run is shown on a terminal besides its messages.
struct TargetShowing {
  runs::Mode mode = runs::Mode::Run;
  bool verbose = false;              // a connect's client library and link, a failed one's reason
  std::vector<std::string> secrets;  // withheld from a connect's reason
  long unprovableLines = 0;          // for a rehearsal's last line
};

// A group's run as its messages are printed once it has finished: with `verbose` the last connect's
// client library and link first; its messages; the settings that refused a connect; with `verbose` a
// failed connect's reason; the error box's text; a rehearsal's last line when it was not refused. A
// skipped group's is "skipped: " and why.
std::string targetText(const runs::TargetResult& result, const TargetShowing& showing);

// How several targets are run and shown.
struct SeveralTargetsShowing {
  runs::SeveralTargetsSettings run;
  TargetShowing target;
  bool progress = false;    // one line per finished target on `progressOut`
  std::string summaryFile;  // runs::summaryFileName(mode): the folder it names is made when missing
};

// Each target as named, with its group's result, in the order given; and the command's exit status.
struct SeveralTargetsResult {
  int exitStatus = 0;
  std::vector<TargetRecord> targets;
  // Why `out` could not be written, what went on and where the summary is; empty while it could.
  std::string outputError;
};

// Runs every group (runs::runSeveralTargets()). Each target's messages are printed on `out` together
// once it has finished, under a line naming it; then the skipped ones, the summary table, and the same
// written to the summary file. The exit status is the worst of the targets that ran. Throws
// runs::ThreadsError before anything runs, and textio::IoError when the summary file cannot be written.
// Once `out` cannot be written, the runs in flight go on to their end and no other group starts
// (skipped, kStandardOutputFailed): a group starts only once every result that finished before has been
// shown. The summary file is still written and outputError says so. A `progressOut` that cannot be
// written only ends the progress lines.
SeveralTargetsResult showSeveralTargets(const std::vector<runs::TargetGroup>& groups,
                                        const engine::EngineSettings& engineSettings,
                                        const SeveralTargetsShowing& settings, std::FILE* out,
                                        std::FILE* progressOut);

}  // namespace cli
