#pragma once

#include <vector>

#include "cli/CommandLine.h"
#include "runs/Targets.h"

namespace cli {

// Every target the options name, in the order of the command line (Options::targetSources): each --uf
// and with --all-states every state of the list, all on --server, and the file's lines where --targets
// stands. Throws runs::TargetsError, also for a targets file that holds no target when no other option
// names one.
std::vector<runs::Target> targetsOf(const Options& options);

}  // namespace cli
