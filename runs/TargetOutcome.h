#pragma once

#include <string>
#include <vector>

namespace runs {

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
  Skipped,      // not started: a canary target did not succeed, or the caller stopped the targets
};

// How grave an outcome is, from 0 to 3: errors (3) over refusals (2) over what needs the operator (1:
// not stamped, needs the update) over success (0). A skipped target was not started, which counts as a
// refusal; a check that cannot tell counts as an error.
int severity(TargetOutcome outcome);
// Whether the target got what the command is for: a run (or rehearsal) that stamped or found the
// database current, a check's verdict (current or needs the update).
bool succeeded(TargetOutcome outcome, Mode mode);
// The outcome as the summary names it ("stamped", "would stamp", "needs the update").
std::string outcomeText(TargetOutcome outcome, Mode mode);
// The outcome as the report names it: "stamped", "current", "not-stamped", "refused", "error" for a run;
// "current", "needs-update", "cannot-tell", "refused" for a check; "would-stamp", "current",
// "would-not-stamp", "would-error", "refused" for a rehearsal; "skipped" for all three.
std::string outcomeWord(TargetOutcome outcome, Mode mode);

}  // namespace runs
