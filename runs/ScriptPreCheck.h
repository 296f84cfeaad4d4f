#pragma once

#include <string>
#include <vector>

#include "engine/InstallationType.h"
#include "engine/RehearsalCheck.h"
#include "engine/ScriptNotes.h"
#include "runs/TargetOutcome.h"

namespace runs {

// What a check or a rehearsal reads of the scripts before anything connects: the notes it shows and a
// rehearsal's lines that cannot be rehearsed. A run reads nothing here.
struct ScriptPreCheck {
  std::vector<engine::ScriptNote> notes;  // in the passes' order, by line
  std::vector<engine::RefusedLine> refused;

  // A rehearsal's lines among the notes whose outcome it cannot prove.
  long unprovable() const noexcept;

  // A rehearsal runs nothing when a script holds a line that would end its transaction or cannot run
  // in one.
  bool allowsRun() const noexcept { return refused.empty(); }
};

// Reads the scripts in `scriptDirectory` that the passes of `installationType` would run; nothing for a
// run or no installation type. Throws textio::IoError for a script that cannot be read.
ScriptPreCheck readScripts(engine::InstallationType installationType, const std::string& scriptDirectory,
                           Mode mode);

// The notes, one line each; then a rehearsal's refused lines and, when there are any, that it was
// refused.
std::string preCheckText(const ScriptPreCheck& reading);

}  // namespace runs
