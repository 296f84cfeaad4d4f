#pragma once

#include <string>
#include <vector>

#include "engine/InstallationType.h"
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

// The passes of a run of the installation type, in order: the product inserts and the product options,
// with the state-level scripts for "Estadual", and for "Local" the PEL inserts; none without a type.
// Script names are appended to `scriptDirectory` and log names to `logDirectory`, each as they stand.
std::vector<PassPlan> plannedPasses(InstallationType installationType, const std::string& scriptDirectory,
                                    const std::string& logDirectory);

}  // namespace engine
