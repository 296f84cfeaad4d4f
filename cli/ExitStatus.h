#pragma once

// The exit statuses of raduzizokru-cli. A target's status comes from its outcome (exitStatus() in
// TargetRun.h); of several targets the command exits with the worst. The command's own failures (a
// usage error, a report that cannot be written, a standard output that closed) use the same values.

namespace cli {

inline constexpr int kExitDone = 0;          // stamped or already current; a check's "current"
inline constexpr int kExitNotStamped = 1;    // finished without stamping
inline constexpr int kExitRefused = 2;       // refused by the choices, the connection or --protect-password
inline constexpr int kExitError = 3;         // an error ended the run; a check's "cannot tell"
inline constexpr int kExitNeedsUpdate = 10;  // a check's "needs the update"
inline constexpr int kExitRehearsalOffset = 20;  // a rehearsal's status is the run's plus this
inline constexpr int kExitUsage = 64;            // EX_USAGE: the command line or a targets file

}  // namespace cli
