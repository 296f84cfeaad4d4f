/*
 * Turns a command's report into one indented JSON document. reportJson() builds the script notes
 * once, then each target from its record, its passes and those notes, and the record's state
 * decides which fields carry a result and which are null. The same code serves the finished report
 * and the ones written while the command runs.
 */
#include "cli/RunReport.h"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "frontend/DisplayText.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kReportFormat = 1;
constexpr const char* kProgram = "raduzizokru-cli";

// dump() throws on a string that is not valid UTF-8, so the raw bytes of names, logs and messages
// pass through here first.
std::string text(const std::string& bytes) {
  return frontend::utf8Text(bytes);
}

// The scripts are named by the program; the folder before the name is the executable's.
std::string fileName(const std::string& path) {
  // Both separators count on every platform: "C:\run\a.sql" gives "a.sql". Without one, npos + 1
  // wraps to 0 and the whole path is kept.
  return text(path.substr(path.find_last_of("/\\") + 1));
}

std::string modeWord(runs::Mode mode) {
  switch (mode) {
    case runs::Mode::Run:
      return "run";
    case runs::Mode::Check:
      return "check";
    case runs::Mode::Rehearse:
      return "rehearse";
  }
  // Reached only by a value outside the enumeration.
  return "run";
}

Json passJson(const runs::PassRecord& pass) {
  Json failures = Json::array();
  for (const runs::FailedStatement& failure : pass.failures) {
    failures.push_back(
        {{"line", failure.line}, {"statement", text(failure.statement)}, {"error", text(failure.error)}});
  }
  return {
      {"script", fileName(pass.scriptFile)}, {"log", text(pass.logFile)}, {"counted", pass.counted},
      {"statements", pass.statements},       {"skipped", pass.skipped},   {"failures", std::move(failures)}};
}

Json notesJson(const std::vector<engine::ScriptNote>& notes) {
  Json list = Json::array();
  for (const engine::ScriptNote& note : notes) {
    list.push_back({{"script", fileName(note.scriptFile)},
                    {"line", note.line},
                    {"kind", std::string(engine::noteKindWord(note.kind))},
                    {"notProvable", note.kind == engine::NoteKind::NotProvable},
                    {"text", text(note.text)}});
  }
  return list;
}

// Where a running target is: the script of its pass and how many of its lines are run or skipped.
Json positionJson(const TargetRecord& record) {
  // A target that has just started may have no pass yet, and back() needs at least one.
  if (record.state != TargetState::Running || record.result.passes.empty()) {
    return nullptr;
  }
  const runs::PassRecord& pass = record.result.passes.back();
  // With 120 statements run and 5 skipped, linesDone is 125.
  return {{"script", fileName(pass.scriptFile)}, {"linesDone", pass.statements + pass.skipped}};
}

Json targetJson(const TargetRecord& record, runs::Mode mode, const Json& notes) {
  const runs::TargetResult& result = record.result;
  // Until the target has ended, its outcome and exit status are not final, so neither is reported.
  const bool ended = record.state == TargetState::Ended;
  Json passes = Json::array();
  for (const runs::PassRecord& pass : result.passes) {
    passes.push_back(passJson(pass));
  }
  // ordered_json keeps the fields in the order written here. "stamped" can be true only in a real
  // run, so a check or a rehearsal gives false. A skipped target gets an empty notes list, while a
  // waiting or running one already carries the command's notes.
  return {{"target", text(record.name)},
          {"database", text(record.database)},
          {"server", text(record.server)},
          {"outcome", ended                                  ? runs::outcomeWord(result.outcome, mode)
                      : record.state == TargetState::Running ? "running"
                                                             : "waiting"},
          {"exitStatus", ended ? Json(record.exitStatus) : Json(nullptr)},
          {"stamped", ended && mode == runs::Mode::Run && result.outcome == runs::TargetOutcome::Stamped},
          {"changed", result.changed},
          {"message", text(result.lastMessage)},
          {"error", result.error.empty() ? Json(nullptr) : Json(text(result.error))},
          {"logFolder", text(result.logFolder)},
          {"passes", std::move(passes)},
          {"notes", ended && result.outcome == runs::TargetOutcome::Skipped ? Json::array() : notes},
          {"at", positionJson(record)}};
}

}  // namespace

std::string reportJson(const RunReport& report) {
  // Built once, then copied into each target that carries them.
  const Json notes = notesJson(report.notes);
  Json targets = Json::array();
  for (const TargetRecord& record : report.targets) {
    targets.push_back(targetJson(record, report.mode, notes));
  }
  const Json document = {{"report", kReportFormat},
                         {"program", kProgram},
                         {"version", report.version},
                         {"mode", modeWord(report.mode)},
                         {"finished", report.finished},
                         {"exitStatus", report.finished ? Json(report.exitStatus) : Json(nullptr)},
                         {"changed", changedTargets(report.targets)},
                         {"started", report.started},
                         {"seconds", report.seconds},
                         {"targets", std::move(targets)}};
  return document.dump(2) + "\n";
}

std::string utcTimestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // Taken before the targets' threads start: std::gmtime's result is shared.
  const std::tm* utc = std::gmtime(&now);
  // Stays empty when gmtime() gives null; otherwise a four-digit year makes 20 characters and the
  // ending null, which fit in 32.
  char stamp[32] = "";
  if (utc != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", utc);
  }
  return stamp;
}

}  // namespace cli
