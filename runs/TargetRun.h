#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/RunObserver.h"
#include "engine/UpdateEngine.h"
#include "runs/TargetOutcome.h"

namespace engine {
class OperatorServices;
class WindowInputs;
}  // namespace engine

namespace runs {

// A rehearsal's logs and summary go under this folder of the current directory.
inline constexpr const char* kRehearsalFolder = "rehearsal/";

// A failed statement as its log record holds it.
struct FailedStatement {
  long line = 0;
  std::string statement;
  std::string error;
};

// A pass that started, as the report tells of it.
struct PassRecord {
  std::string scriptFile;                 // full file name
  std::string logFile;                    // as the pass was given it, relative to the current directory
  bool counted = false;                   // its failures count (passes 1 and 3) or are only logged (pass 2)
  long statements = 0;                    // statements executed
  long skipped = 0;                       // lines not run as already done
  std::vector<FailedStatement> failures;  // kept only when asked for
};

// Counts the statements of a run, each pass's too, and keeps the connects' reasons and, when
// `keepFailures`, every failed statement. The log folder is made when the first pass starts, so that a
// target that runs no pass leaves none.
class RunTally : public engine::RunObserver {
 public:
  explicit RunTally(std::string logFolder, bool keepFailures = false)
      : logFolder(std::move(logFolder)), keepFailures_(keepFailures) {}

  void connectFailed(const std::string& reason) override { connectReason = reason; }
  void settingsRefused(const std::string& reason) override { settingsReason = reason; }
  void connected(const std::string& link, const std::string& library) override {
    linkDescription = link;
    clientLibrary = library;
  }
  void passStarted(const engine::PassPlan& pass) override;
  void statementFailed(long line, std::string_view statement, std::string_view error) override;
  void statementDone(bool failed) override;
  void statementSkipped() override;
  void workCommitted() override { changed = true; }

  const std::string logFolder;
  bool passesRan = false;
  long statements = 0;
  long failures = 0;
  bool changed = false;  // work of the run was committed (RunObserver::workCommitted())
  std::string connectReason;
  std::string settingsReason;
  // The last connect that succeeded: how its link is protected and its client library (connected()).
  std::string linkDescription;
  std::string clientLibrary;
  std::vector<PassRecord> passes;

 private:
  bool keepFailures_;
};

// One target's run: how it ended, what it counted and what it kept of its messages and connects.
struct TargetResult {
  TargetOutcome outcome = TargetOutcome::Refused;
  long statements = 0;
  long countedFailures = 0;  // as the engine counted them (UpdateEngine::FailureCount)
  long logOnlyFailures = 0;
  // The run changed its database: a line ran that was not rolled back, or the stamp was written.
  bool changed = false;
  double seconds = 0;
  // Relative to the current directory, with a trailing '/' ("./" for the current directory itself);
  // empty when no pass started, so that no log was written.
  std::string logFolder;
  // The messages as a run whose services keep them got them (KeptMessages), each with its line end;
  // empty for services that showed them as they came.
  std::string messages;
  std::string lastMessage;  // the last message shown to the operator, empty when none
  std::string error;        // the error box's text when an error ended it, else empty
  // Why the settings refused a connect and the client library's reason for a failed one, each empty
  // when none; the last connect that succeeded (RunTally).
  std::string settingsReason;
  std::string connectReason;
  std::string linkDescription;
  std::string clientLibrary;
  std::vector<PassRecord> passes;  // the passes that started, in order
};

// What a target's run keeps for the report, and what the check must know of the scripts.
struct TargetReporting {
  bool keepFailures = false;  // every failed statement, in the passes of the result
  // A script line would stop the run, so a check that finds the update needed cannot tell how it would
  // end (CannotTell, and the verdict says why).
  bool scriptsStopRun = false;
  long unprovableLines = 0;  // a rehearsal's lines whose outcome it cannot prove
};

// What one target's run is given by its front end: the window's inputs it reads, the operator
// services it shows its messages on, and an observer that hears its hooks after the run's own tally
// (nullptr: none). All of them are used on the thread that calls runTarget() only.
struct TargetFrontEnd {
  engine::WindowInputs& inputs;
  engine::OperatorServices& services;
  engine::RunObserver* observer = nullptr;
};

// Runs `mode` once on the database `frontEnd.inputs` names, with an engine and connections of its own
// that end with the call. The logs go to `logFolder` (empty: the current directory), made when the first
// pass starts; a check writes none. A rehearsal's logs go where `logFolder` says: its caller puts them
// under kRehearsalFolder. Nothing escapes it: an error that ends the run is the result's outcome and
// error box text.
TargetResult runTarget(const TargetFrontEnd& frontEnd, Mode mode, const std::string& logFolder,
                       engine::EngineSettings settings, const TargetReporting& reporting = {});

}  // namespace runs
