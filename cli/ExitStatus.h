#pragma once

#include <vector>

#include "runs/TargetOutcome.h"

// The exit statuses of raduzizokru-cli. A target's status comes from its outcome (exitStatus()); of
// several targets the command exits with the worst. The command's own failures (a
// usage error, a report that cannot be written, a standard output that closed) use the same values.

namespace cli {

inline constexpr int kExitDone = 0;          // stamped or already current; a check's "current"
inline constexpr int kExitNotStamped = 1;    // finished without stamping
inline constexpr int kExitRefused = 2;       // refused by the choices, the connection or --protect-password
inline constexpr int kExitError = 3;         // an error ended the run; a check's "cannot tell"
inline constexpr int kExitNeedsUpdate = 10;  // a check's "needs the update"
inline constexpr int kExitRehearsalOffset = 20;  // a rehearsal's status is the run's plus this
inline constexpr int kExitUsage = 64;            // EX_USAGE: the command line or a targets file

// The exit status of one target: a run's (0 stamped or current, 1 not stamped, 2 refused, 3 an error),
// a check's (0 current, 10 needs the update, 2 refused, 3 cannot tell), a rehearsal's (the run's + 20).
// A skipped target was not started, which counts as a refusal: 2 (22 for a rehearsal).
int exitStatus(runs::TargetOutcome outcome, runs::Mode mode);
// Of several targets, the worst by runs::severity() of those that were started: a skipped one does not
// make the status of the targets that ran worse. When none was started (every target skipped, or none
// given), nothing was brought to 3.4 and the status is that of a skipped target: 2 (22 for a
// rehearsal).
int worstExitStatus(const std::vector<runs::TargetOutcome>& outcomes, runs::Mode mode);

}  // namespace cli
