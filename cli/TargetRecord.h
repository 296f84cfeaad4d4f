#pragma once

#include <string>
#include <vector>

#include "runs/TargetOutcome.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"

namespace cli {

// Where a target is while the command runs; once the command has ended, every target has.
enum class TargetState { Waiting, Running, Ended };

// One target as the command reports it: as the operator named it, its database and how its run went.
struct TargetRecord {
  std::string name;      // runs::targetName(); "Local" for --local
  runs::Target target;   // as named; empty for --local
  std::string database;  // "pop11"; for --local the two database files
  std::string server;    // as given; "127.0.0.1" for --local
  int exitStatus = 0;
  runs::TargetResult result;  // so far, while it runs
  TargetState state = TargetState::Ended;
};

// Each target of each group, in order, with its group's result and the exit status of its outcome in
// `mode`. `results` holds one result for each group.
std::vector<TargetRecord> targetRecords(const std::vector<runs::TargetGroup>& groups,
                                        const std::vector<runs::TargetResult>& results, runs::Mode mode);

// How many of the targets changed their database; a database named twice counts under each name.
long changedTargets(const std::vector<TargetRecord>& targets);

}  // namespace cli
