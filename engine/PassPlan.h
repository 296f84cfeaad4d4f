#pragma once

#include <string>
#include <vector>

#include "engine/ScriptPass.h"

namespace engine {

// Which query of the engine a pass runs on.
enum class PassQuery { Product, Pel };

// One pass of an update run before it runs: its number, its files and how its failures count.
struct PassPlan {
  int number;              // 1..3
  std::string scriptFile;  // full file name
  std::string logFile;     // the log folder (empty: the current one) and the log's name
  PassQuery query;
  FailurePolicy policy;
};

// The passes of a run, in order: the product inserts and the product options, with the state-level
// scripts when the schema prefix is set, and for a local installation the PEL inserts. Script names
// are appended to `scriptDirectory` and log names to `logDirectory`, each as they stand.
std::vector<PassPlan> plannedPasses(bool localInstallation, bool stateLevel,
                                    const std::string& scriptDirectory, const std::string& logDirectory);

}  // namespace engine
