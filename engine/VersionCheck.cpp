#include "engine/VersionCheck.h"

#include "db/DbError.h"
#include "engine/UpdateEngine.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace engine {

namespace {

ScriptLines countLines(const std::string& scriptFile) {
  ScriptLines counted{scriptFile, std::nullopt, {}};
  textio::TextFile script;
  try {
    script.bind(scriptFile);
    script.openForReading();
    long lines = 0;
    while (!script.atEnd()) {
      script.readLine();
      ++lines;
    }
    script.close();
    counted.lines = lines;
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
    check.verdict = engine.versionAlreadyRecorded() ? Verdict::Current : Verdict::NeedsUpdate;
    check.versionRows = engine.versionRows();
  } catch (const db::DbError& e) {
    check.verdict = Verdict::CannotTell;
    check.probeError = e.what();
  }
  engine.ZQuery1.Close();
  if (check.verdict == Verdict::NeedsUpdate) {
    for (const PassPlan& pass : engine.passes()) {
      check.scripts.push_back(countLines(pass.scriptFile));
    }
  }
  return check;
}

}  // namespace engine
