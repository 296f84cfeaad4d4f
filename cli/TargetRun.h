#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/Targets.h"
#include "engine/RunObserver.h"
#include "engine/UpdateEngine.h"

namespace engine {
class OperatorServices;
}

namespace cli {

// What the command does with each database.
enum class Mode {
  Run,       // the update, as the window runs it
  Check,     // verdicts only
  Rehearse,  // the update in transactions that are rolled back
};

// A rehearsal's logs and summary go under this folder of the current directory.
inline constexpr const char* kRehearsalFolder = "rehearsal/";

// How one target ended.
enum class TargetOutcome {
  Stamped,
  Current,
  NotStamped,
  Refused,
  Error,
  NeedsUpdate,  // a check's verdict
  CannotTell,   // a check's verdict: the probe failed
};

// The exit status of one target: a run's (0 stamped or current, 1 not stamped, 2 refused, 3 an error),
// a check's (0 current, 10 needs the update, 2 refused, 3 cannot tell), a rehearsal's (the run's + 20).
int exitStatus(TargetOutcome outcome, Mode mode);
// Of several targets, the worst: errors over refusals over what needs the operator (not stamped, needs
// the update) over success.
int worstExitStatus(const std::vector<TargetOutcome>& outcomes, Mode mode);
// The outcome as the summary names it ("stamped", "would stamp", "needs the update").
std::string outcomeText(TargetOutcome outcome, Mode mode);

// The outcome of the mode on the engine and, when an error ended it, the error box's text. The
// messages go to `services` as they come; a check shows its report as messages too.
struct ModeResult {
  TargetOutcome outcome;
  std::string error;
};
ModeResult runMode(engine::UpdateEngine& engine, Mode mode, engine::OperatorServices& services);

// Counts the statements of a run and keeps a failed connect's reason. The log folder is made when the
// first pass starts, so that a target that runs no pass leaves none.
class RunTally : public engine::RunObserver {
 public:
  explicit RunTally(std::string logFolder) : logFolder(std::move(logFolder)) {}

  void connectFailed(const std::string& reason) override { connectReason = reason; }
  void passStarted(int pass, const std::string& scriptFile, const std::string& logFile) override;
  void statementDone(bool failed) override {
    ++statements;
    failures += failed ? 1 : 0;
  }

  const std::string logFolder;
  bool passesRan = false;
  long statements = 0;
  long failures = 0;
  std::string connectReason;
};

// One target group's run, as a new process would make it: an engine and connection of its own, its
// messages kept together in `text`.
struct TargetResult {
  TargetOutcome outcome = TargetOutcome::Refused;
  long statements = 0;
  long countedFailures = 0;
  long logOnlyFailures = 0;
  double seconds = 0;
  std::string
      logFolder;     // relative to the current directory, with a trailing '/'; empty when none was written
  std::string text;  // the messages, the error that ended it, with --verbose a connect's reason
};

// The logs of a target go to its group's log folder (under rehearsal/ for a rehearsal), made
// when its first pass starts; a check writes none. `secrets` are withheld from a connect's reason.
TargetResult runTarget(const TargetGroup& group, Mode mode, engine::EngineSettings settings, bool verbose,
                       const std::vector<std::string>& secrets);

}  // namespace cli
