/*
 * Runs one database through the engine in the given mode and gathers what happened into a
 * TargetResult. runTarget() stands between engine and front end: the engine's hooks fill a
 * RunTally, its messages pass through a LastMessage, and runMode() turns the run's return value, a
 * check's verdict or an exception into an outcome. The tally's pass hooks depend on order, as
 * failures, skips and counts go to the pass that started last. The engine is destroyed before the
 * tally is moved into the result.
 */
#include "runs/TargetRun.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>

#include "engine/OperatorServices.h"
#include "engine/PassPlan.h"
#include "engine/VersionCheck.h"
#include "frontend/DisplayText.h"
#include "frontend/ErrorBoxText.h"
#include "runs/ObserverPair.h"

namespace runs {

namespace {

TargetOutcome outcomeOf(engine::RunOutcome outcome) {
  switch (outcome) {
    case engine::RunOutcome::Stamped:
      return TargetOutcome::Stamped;
    case engine::RunOutcome::AlreadyCurrent:
      return TargetOutcome::Current;
    case engine::RunOutcome::NotStamped:
      return TargetOutcome::NotStamped;
    case engine::RunOutcome::Refused:
      return TargetOutcome::Refused;
  }
  // A value the switch does not know ends as an error, never as a success.
  return TargetOutcome::Error;
}

TargetOutcome outcomeOf(engine::Verdict verdict) {
  switch (verdict) {
    case engine::Verdict::Current:
      return TargetOutcome::Current;
    case engine::Verdict::NeedsUpdate:
      return TargetOutcome::NeedsUpdate;
    case engine::Verdict::CannotTell:
      return TargetOutcome::CannotTell;
    case engine::Verdict::Refused:
      return TargetOutcome::Refused;
  }
  // As for a run, an unknown verdict falls to the gravest outcome a check has.
  return TargetOutcome::CannotTell;
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// How many lines a script holds, and with the journal how many of them a run would run.
std::string scriptLinesText(const engine::ScriptLines& script) {
  // Without a line count there is nothing to print but the script's error, which takes the count's
  // place in the message.
  if (!script.lines) {
    return script.error;
  }
  if (script.left) {
    return frontend::groupedNumber(*script.left) + " of " + frontend::groupedNumber(*script.lines) +
           " lines left";
  }
  return std::to_string(*script.lines) + " lines";
}

// "2nd", "3rd", "11th", "22nd".
std::string ordinal(long number) {
  // The last two digits decide the exceptions before the last one is looked at: 111 gives 11 and
  // so "111th", while 121 gives 21, then 1, and so "121st".
  const long tens = number % 100;
  const long ones = number % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : ones == 1                ? "st"
                       : ones == 2                ? "nd"
                       : ones == 3                ? "rd"
                                                  : "th";
  return std::to_string(number) + suffix;
}

// With the journal, one text per line that repeats earlier ones, grouped by the first of them: "copies in
// insert_KRU.sql: line 40 is the 2nd copy of line 12, line 77 the 3rd; ..." with the rule that follows.
std::vector<std::string> copiesTexts(const engine::ScriptLines& script) {
  // The map's key order puts the texts in order of the first line, and copies of one line keep the
  // order they have in the script's list. The pointers refer into `script.copies`, which outlives
  // them here.
  std::map<long, std::vector<const engine::LineCopy*>> byFirst;
  for (const engine::LineCopy& copy : script.copies) {
    byFirst[copy.firstLine].push_back(&copy);
  }
  std::vector<std::string> texts;
  for (const auto& [firstLine, copies] : byFirst) {
    std::string text = "copies in " + fileName(script.scriptFile) + ": ";
    for (std::size_t i = 0; i < copies.size(); ++i) {
      text += i == 0 ? "line " + std::to_string(copies[i]->line) + " is the " +
                           ordinal(copies[i]->occurrence) + " copy of line " + std::to_string(firstLine)
                     : ", line " + std::to_string(copies[i]->line) + " the " + ordinal(copies[i]->occurrence);
    }
    text +=
        "; the journal knows each copy by its place among equal lines: deleting or changing an earlier copy "
        "moves each later one up a place, and a place the journal holds is skipped";
    texts.push_back(text);
  }
  return texts;
}

// The check's report, one message per line.
void showCheck(const engine::VersionCheck& check, engine::OperatorServices& services, bool scriptsStopRun) {
  // A refused check shows no report of its own; runMode() still returns Refused from the verdict.
  if (check.verdict == engine::Verdict::Refused) {
    return;
  }
  for (const std::string& held : check.heldLocks) {
    services.showMessage("run lock: " + held);
  }
  for (const std::string& row : check.versionRows) {
    services.showMessage("version row: " + row);
  }
  switch (check.verdict) {
    case engine::Verdict::Current:
      services.showMessage("verdict: current");
      break;
    case engine::Verdict::NeedsUpdate:
      services.showMessage(scriptsStopRun ? "verdict: cannot tell: the database needs the update, but a "
                                            "script line would stop the run (see the notes)"
                                          : "verdict: needs the update");
      // The scripts are listed even when the verdict shown is "cannot tell", since the database
      // does need the update.
      for (const engine::ScriptLines& script : check.scripts) {
        services.showMessage("would run " + fileName(script.scriptFile) + ": " + scriptLinesText(script));
        for (const std::string& copies : copiesTexts(script)) {
          services.showMessage(copies);
        }
      }
      break;
    // Refused has returned above, so this is CannotTell, with the probe's error as its reason.
    default:
      services.showMessage("verdict: cannot tell: " + check.probeError);
      break;
  }
}

// The outcome of the mode on the engine and, when an error ended it, the error box's text. The
// messages go to `services` as they come; a check shows its report as messages too. `scriptsStopRun`: a
// line of the scripts would stop the run, so a check that finds the update needed cannot tell how it
// would end (CannotTell, and the verdict says why).
struct ModeResult {
  TargetOutcome outcome;
  std::string error;
};

ModeResult runMode(engine::UpdateEngine& engine, Mode mode, engine::OperatorServices& services,
                   bool scriptsStopRun) {
  try {
    if (mode == Mode::Check) {
      const engine::VersionCheck check = engine::checkVersion(engine);
      showCheck(check, services, scriptsStopRun);
      const TargetOutcome outcome = outcomeOf(check.verdict);
      // Only NeedsUpdate is overridden: with a stopping script line it becomes CannotTell, which
      // raises its severity from 1 to 3. A database that is Current stays so, because no script
      // would run on it.
      return {outcome == TargetOutcome::NeedsUpdate && scriptsStopRun ? TargetOutcome::CannotTell : outcome,
              {}};
    }
    return {outcomeOf(engine.Run()), {}};
  } catch (const std::exception& e) {
    // showCheck() runs inside the try as well, so an exception thrown while the report is shown
    // also ends the target as Error.
    return {TargetOutcome::Error, frontend::errorBoxText(e.what())};
  }
}

// The front end's services, keeping the last message shown.
class LastMessage : public engine::OperatorServices {
 public:
  explicit LastMessage(engine::OperatorServices& services) : services_(services) {}

  void showMessage(const std::string& text) override {
    // Kept before it is passed on, so that the text is there even if the front end's call throws.
    last = text;
    services_.showMessage(text);
  }
  void setBusyCursor(bool busy) override { services_.setBusyCursor(busy); }
  void showWaitWindow() override { services_.showWaitWindow(); }
  void destroyWaitWindow() override { services_.destroyWaitWindow(); }
  void closeMainWindow() override { services_.closeMainWindow(); }

  std::string last;

 private:
  // Not owned; the front end's services must outlive this wrapper.
  engine::OperatorServices& services_;
};

}  // namespace

void RunTally::passStarted(const engine::PassPlan& pass) {
  // `passesRan` is still false only for the first pass, so the folder is made once; the flag must
  // be set after this test. An empty folder name means the current directory, which needs no
  // making.
  if (!passesRan && !logFolder.empty()) {
    std::error_code ignored;
    // A folder that cannot be made shows as the log's own file error when the pass creates it.
    std::filesystem::create_directories(std::filesystem::u8path(logFolder), ignored);
  }
  passesRan = true;
  // From here on this record is passes.back(), the one the statement hooks write to until the next
  // pass starts.
  passes.push_back({pass.scriptFile, pass.logFile, pass.policy == engine::FailurePolicy::Counted, 0, 0, {}});
}

void RunTally::statementFailed(long line, std::string_view statement, std::string_view error) {
  // A failure heard before a pass has started has no record to go to, and back() on an empty
  // vector is undefined. The views are copied into strings because the record outlives this call.
  if (keepFailures_ && !passes.empty()) {
    passes.back().failures.push_back({line, std::string(statement), std::string(error)});
  }
}

void RunTally::statementSkipped() {
  if (!passes.empty()) {
    // Skipped lines are counted apart and add nothing to `statements`.
    ++passes.back().skipped;
  }
}

void RunTally::statementDone(bool failed) {
  // A failed statement counts as executed too: 10 statements of which 3 fail leave `statements` at
  // 10 and `failures` at 3.
  ++statements;
  failures += failed ? 1 : 0;
  if (!passes.empty()) {
    ++passes.back().statements;
  }
}

TargetResult runTarget(const TargetFrontEnd& frontEnd, Mode mode, const std::string& logFolder,
                       engine::EngineSettings settings, const TargetReporting& reporting) {
  // The steady clock does not jump when the system time is set, so the duration cannot come out
  // negative.
  const auto started = std::chrono::steady_clock::now();
  // A check gets no log folder, whatever the caller passed.
  RunTally tally(mode == Mode::Check ? "" : logFolder, reporting.keepFailures);
  // Takes the second place in the pair when the front end gives no observer. Declared before the
  // engine, like the tally and the services, so that all of them outlive it.
  engine::RunObserver unwatched;
  ObserverPair observers(tally, frontEnd.observer != nullptr ? *frontEnd.observer : unwatched);
  LastMessage services(frontEnd.services);
  TargetResult result;
  {
    // The engine lives only in this block, so its teardown is over before the tally is moved out
    // below, and `seconds` includes it. `settings` is moved from and must not be read afterwards.
    engine::UpdateEngine engine(frontEnd.inputs, services, std::move(settings));
    engine.setObserver(&observers);
    engine.setLogDirectory(tally.logFolder);
    engine.setRehearsal(mode == Mode::Rehearse);
    const ModeResult ended = runMode(engine, mode, services, reporting.scriptsStopRun);
    result.outcome = ended.outcome;
    result.error = ended.error;
    // Must be read while the engine still exists.
    result.countedFailures = engine.FailureCount();
  }
  result.statements = tally.statements;
  // The tally counts the failures of every pass and the engine only those that count: 7 in all
  // with 5 counted leave 2 that were only logged.
  result.logOnlyFailures = tally.failures - result.countedFailures;
  result.changed = tally.changed;
  // Three cases: no pass started gives an empty name, a pass logging to the current directory
  // gives "./", otherwise the folder as given.
  result.logFolder = !tally.passesRan ? "" : tally.logFolder.empty() ? "./" : tally.logFolder;
  result.lastMessage = std::move(services.last);
  result.settingsReason = std::move(tally.settingsReason);
  result.connectReason = std::move(tally.connectReason);
  result.linkDescription = std::move(tally.linkDescription);
  result.clientLibrary = std::move(tally.clientLibrary);
  result.passes = std::move(tally.passes);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace runs
