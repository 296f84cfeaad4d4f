/*
 * Reports whether a database needs the update without running a script line. checkVersion()
 * connects through the engine, collects the held locks, probes the version and, only when an
 * update is needed, opens the journals and has countLines() read each script. It shares the
 * engine's ZQuery1 with the probe and closes it before going on.
 */
#include "engine/VersionCheck.h"

#include <map>

#include "db/DbError.h"
#include "engine/LineJournal.h"
#include "engine/UpdateEngine.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace engine {

namespace {

// The script's lines and, with a journal, those of them it does not hold.
ScriptLines countLines(const std::string& scriptFile, const std::optional<LineJournal>& journal) {
  ScriptLines counted{scriptFile, std::nullopt, {}, std::nullopt, {}};
  textio::TextFile script;
  try {
    script.bind(scriptFile);
    script.openForReading();
    LineKeys keys(scriptFile);
    std::map<std::string, long> firstLines;  // by the lines' SHA-256
    long lines = 0;
    long left = 0;
    while (!script.atEnd()) {
      const std::string line = script.readLine();
      ++lines;
      if (!journal) {
        continue;
      }
      // Must be called for each line in script order, since the key's occurrence depends on the
      // equal lines before it.
      const JournalKey key = keys.next(line);
      if (!journal->holds(key)) {
        ++left;
      }
      const long firstLine = firstLines.try_emplace(key.sha256, lines).first->second;
      if (key.occurrence > 1) {
        counted.copies.push_back({lines, firstLine, key.occurrence});
      }
    }
    script.close();
    // Set only after the whole script was read, so a read error leaves the counts empty.
    counted.lines = lines;
    if (journal) {
      counted.left = left;
    }
  } catch (const textio::IoError& e) {
    counted.error = e.what();
  }
  return counted;
}

}  // namespace

VersionCheck checkVersion(UpdateEngine& engine) {
  VersionCheck check;
  if (!engine.ValidateAndConnect()) {
    return check;
  }
  try {
    // Collected before the probe, so the held locks are still reported when the probe fails.
    check.heldLocks = heldRunLocks(engine.writtenDatabases());
    check.verdict = engine.versionAlreadyRecorded() ? Verdict::Current : Verdict::NeedsUpdate;
    check.versionRows = engine.versionRows();
  } catch (const db::DbError& e) {
    check.verdict = Verdict::CannotTell;
    check.probeError = e.what();
  }
  // The probe leaves its result open, also when versionRows() was not reached.
  engine.ZQuery1.Close();
  if (check.verdict != Verdict::NeedsUpdate) {
    return check;
  }
  const std::vector<PassPlan> passes = engine.passes();
  std::optional<LineJournal> journals[2];
  try {
    for (const PassPlan& pass : passes) {
      // Slot 0 is the product journal and slot 1 the PEL one, so passes on the same database share
      // a journal.
      auto& journal = journals[pass.query == PassQuery::Product ? 0 : 1];
      if (!journal) {
        journal = engine.openJournal(pass.query, JournalUse::ReadOnly);
      }
    }
  } catch (const JournalError& e) {
    check.verdict = Verdict::CannotTell;
    check.probeError = e.what();
    return check;
  }
  for (const PassPlan& pass : passes) {
    check.scripts.push_back(countLines(pass.scriptFile, journals[pass.query == PassQuery::Product ? 0 : 1]));
  }
  return check;
}

}  // namespace engine
