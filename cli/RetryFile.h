#pragma once

#include <string>
#include <vector>

#include "cli/TargetRecord.h"

namespace cli {

// The retry file: the targets that did not succeed (succeeded()), skipped ones included, in the
// targets-file format, so that --targets FILE runs exactly those again. It begins with a comment line;
// each target is a comment line naming its outcome (a skipped one's with why) and exit status, then its
// "UF;server" line, the state as its entry's text in double quotes. A target that a targets file cannot
// name (no state of the list, a server address holding ';', '"' or a control character) stays a comment,
// saying so. Lines end in CR LF. With every target succeeded only the first comment line is left.
std::string retryFileText(const std::vector<TargetRecord>& targets, runs::Mode mode);

}  // namespace cli
