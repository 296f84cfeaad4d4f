/*
 * Turns target outcomes into process exit statuses: one target's by severity and mode, several by
 * reducing them to the worst and passing that through the same mapping.
 */
#include "cli/ExitStatus.h"

#include <algorithm>

namespace cli {

int exitStatus(runs::TargetOutcome outcome, runs::Mode mode) {
  if (mode == runs::Mode::Check && outcome == runs::TargetOutcome::NeedsUpdate) {
    return kExitNeedsUpdate;
  }
  // Indexed by severity(), which must stay within 0 to 3; a rehearsal of severity 2 gives 2 + 20 =
  // 22.
  static constexpr int kBySeverity[] = {kExitDone, kExitNotStamped, kExitRefused, kExitError};
  const int status = kBySeverity[runs::severity(outcome)];
  return mode == runs::Mode::Rehearse ? status + kExitRehearsalOffset : status;
}

int worstExitStatus(const std::vector<runs::TargetOutcome>& outcomes, runs::Mode mode) {
  std::vector<runs::TargetOutcome> started = outcomes;
  std::erase(started, runs::TargetOutcome::Skipped);
  const auto worst = std::ranges::max_element(started, [](runs::TargetOutcome a, runs::TargetOutcome b) {
    return runs::severity(a) < runs::severity(b);
  });
  return exitStatus(worst == started.end() ? runs::TargetOutcome::Skipped : *worst, mode);
}

}  // namespace cli
