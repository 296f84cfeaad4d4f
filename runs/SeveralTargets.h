#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "runs/TargetRun.h"
#include "runs/TargetWatch.h"
#include "runs/Targets.h"

namespace runs {

// How several target groups are run.
struct SeveralTargetsSettings {
  Mode mode = Mode::Run;
  int jobs = 1;  // groups at once
  TargetReporting reporting;
  // The first `canary` groups run first; the others start only when all of those succeeded
  // (succeeded()), and are skipped otherwise. 0: all run as one wave.
  std::size_t canary = 0;
  // Told of each group as it starts and ends, with its run's hooks; none when nullptr.
  TargetWatch* watch = nullptr;
};

// Why a group was not started after a canary wave that did not all succeed, as its result's lastMessage
// gives it.
inline constexpr const char* kCanaryFailed = "not every canary target succeeded";

// The threads that the jobs ask for could not be started; nothing was run. The text says why.
class ThreadsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's answer to a group that finished: none to go on, or why no other group is to start, which
// each group not started then gives as its lastMessage.
using GroupFinished =
    std::function<std::optional<std::string>(std::size_t group, const TargetResult& result)>;

// Runs every group, the canary wave first, each as runTarget() runs one target: the group's first
// target's state and server (TargetInputs of a state-level installation), its messages kept
// (KeptMessages, in TargetResult::messages), its logs in its log folder (under kRehearsalFolder for a
// rehearsal). Returns each group's result, in the order given; a group not started has the outcome
// Skipped and says why in its lastMessage.
//
// Threads: up to `jobs` worker threads, all started before any group runs; each group runs on one of
// them with an engine and connections of its own, so that nothing of a run is shared between threads but
// the client libraries, which the drivers load once and use as the libraries allow from any thread.
// `watch` is called from the worker threads, several groups at once. `finished` is called on the
// caller's thread, once for each group that ran, in the order they finish; no other group starts until
// it has returned, so that an answer that stops the groups is known before anything more starts. After a
// stop the runs in flight go on to their end; no other group starts.
//
// Requires: every group names at least one target; `watch` throws nothing. Throws ThreadsError before
// anything runs; nothing else escapes but what `finished` throws, which stops the groups: the runs in
// flight end first.
std::vector<TargetResult> runSeveralTargets(const std::vector<TargetGroup>& groups,
                                            const engine::EngineSettings& engineSettings,
                                            const SeveralTargetsSettings& settings,
                                            const GroupFinished& finished);

}  // namespace runs
