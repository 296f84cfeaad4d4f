/*
 * Gathers what the scripts of the planned passes hold for a check or a rehearsal, and turns it
 * into text. The installation type picks both the passes and the dialect they are read in. A check
 * gets the script notes; a rehearsal also gets its unprovable lines, merged into those notes, and
 * its refused lines.
 */
#include "runs/ScriptPreCheck.h"

#include <algorithm>
#include <utility>

#include "engine/PassPlan.h"
#include "engine/RehearsalLimits.h"

namespace runs {

ScriptPreCheck readScripts(engine::InstallationType installationType, const std::string& scriptDirectory,
                           Mode mode) {
  ScriptPreCheck reading;
  if (mode == Mode::Run || installationType == engine::InstallationType::None) {
    return reading;
  }
  const bool local = installationType == engine::InstallationType::Local;
  const db::Dialect dialect = local ? db::Dialect::Firebird : db::Dialect::PostgreSQL;
  const std::vector<engine::PassPlan> passes = engine::plannedPasses(installationType, scriptDirectory, "");
  reading.notes = engine::scriptNotes(passes, dialect);
  if (mode == Mode::Rehearse) {
    std::vector<engine::ScriptNote> unprovable = engine::unprovableLines(passes, dialect);
    reading.notes.insert(reading.notes.end(), unprovable.begin(), unprovable.end());
    const auto passIndex = [&](const engine::ScriptNote& note) {
      // A script file that belongs to no pass gets the index passes.size() and so sorts last.
      return std::ranges::find(passes, note.scriptFile, &engine::PassPlan::scriptFile) - passes.begin();
    };
    std::ranges::stable_sort(reading.notes, [&](const engine::ScriptNote& a, const engine::ScriptNote& b) {
      return std::pair(passIndex(a), a.line) < std::pair(passIndex(b), b.line);
    });
    reading.refused = engine::rehearsalRefusals(passes, dialect);
  }
  return reading;
}

long ScriptPreCheck::unprovable() const noexcept {
  return static_cast<long>(
      std::ranges::count(notes, engine::NoteKind::NotProvable, &engine::ScriptNote::kind));
}

std::string preCheckText(const ScriptPreCheck& reading) {
  std::string text;
  for (const engine::ScriptNote& note : reading.notes) {
    text += engine::noteText(note) + "\n";
  }
  for (const engine::RefusedLine& line : reading.refused) {
    text += engine::refusalText(line) + "\n";
  }
  if (!reading.refused.empty()) {
    text += std::string(engine::kRehearsalRefused) + "\n";
  }
  return text;
}

}  // namespace runs
