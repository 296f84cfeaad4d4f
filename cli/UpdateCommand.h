#pragma once

#include <string>

#include "cli/CommandLine.h"

namespace cli {

// The command that runs, checks or rehearses, once its command line is read: the settings beside the
// executable, the targets, the script notes a check or rehearsal shows before anything connects, the
// target's run or those of several, and the report and retry file. Messages go to stdout, the rest to
// stderr; `version` is the report's. Returns the exit status (ExitStatus.h). Nothing escapes it.
int runUpdateCommand(const Options& options, const std::string& version);

}  // namespace cli
