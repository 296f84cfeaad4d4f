#pragma once

#include <string>
#include <vector>

namespace cli {

// What the command does with each database.
enum class Mode {
  Run,       // the update, as the window runs it
  Check,     // verdicts only
  Rehearse,  // the update in transactions that are rolled back
};

// How one target ended.
enum class TargetOutcome {
  Stamped,
  Current,
  NotStamped,
  Refused,
  Error,
  NeedsUpdate,  // a check's verdict
  CannotTell,   // a check's verdict: the probe failed, or a script line would stop the run
  Skipped,      // not started: a canary target did not succeed, or standard output had failed
};

// The exit status of one target: a run's (0 stamped or current, 1 not stamped, 2 refused, 3 an error),
// a check's (0 current, 10 needs the update, 2 refused, 3 cannot tell), a rehearsal's (the run's + 20).
// A skipped target was not started, which counts as a refusal: 2 (22 for a rehearsal).
int exitStatus(TargetOutcome outcome, Mode mode);
// Of several targets, the worst: errors over refusals over what needs the operator (not stamped, needs
// the update) over success. Skipped targets do not count.
int worstExitStatus(const std::vector<TargetOutcome>& outcomes, Mode mode);
// Whether the target got what the command is for: a run's 0, a check's 0 or 10, a rehearsal's 20.
bool succeeded(TargetOutcome outcome, Mode mode);
// The outcome as the summary names it ("stamped", "would stamp", "needs the update").
std::string outcomeText(TargetOutcome outcome, Mode mode);
// The outcome as the report names it: "stamped", "current", "not-stamped", "refused", "error" for a run;
// "current", "needs-update", "cannot-tell", "refused" for a check; "would-stamp", "current",
// "would-not-stamp", "would-error", "refused" for a rehearsal; "skipped" for all three.
std::string outcomeWord(TargetOutcome outcome, Mode mode);

}  // namespace cli
