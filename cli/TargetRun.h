#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/TargetOutcome.h"
#include "cli/Targets.h"
#include "engine/RunObserver.h"
#include "engine/UpdateEngine.h"

namespace engine {
class OperatorServices;
}

namespace cli {

// A rehearsal's logs and summary go under this folder of the current directory.
inline constexpr const char* kRehearsalFolder = "rehearsal/";

// The outcome of the mode on the engine and, when an error ended it, the error box's text. The
// messages go to `services` as they come; a check shows its report as messages too.
struct ModeResult {
  TargetOutcome outcome;
  std::string error;
};
// `scriptsStopRun`: a line of the scripts would stop the run, so a check that finds the update needed
// cannot tell how it would end (CannotTell, and the verdict says why).
ModeResult runMode(engine::UpdateEngine& engine, Mode mode, engine::OperatorServices& services,
                   bool scriptsStopRun = false);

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

// Counts the statements of a run, each pass's too, and keeps a failed connect's reason and, when
// `keepFailures`, every failed statement. The log folder is made when the first pass starts, so that a
// target that runs no pass leaves none.
class RunTally : public engine::RunObserver {
 public:
  explicit RunTally(std::string logFolder, bool keepFailures = false)
      : logFolder(std::move(logFolder)), keepFailures_(keepFailures) {}

  void connectFailed(const std::string& reason) override { connectReason = reason; }
  void settingsRefused(const std::string& reason) override { settingsReason = reason; }
  void connected(const std::string& linkDescription, const std::string& clientLibrary) override;
  void passStarted(int pass, const std::string& scriptFile, const std::string& logFile) override;
  void statementFailed(long line, std::string_view statement, std::string_view error) override;
  void statementDone(bool failed) override;
  void statementSkipped() override;
  void workCommitted() override { changed = true; }

  const std::string logFolder;
  bool passesRan = false;
  long statements = 0;
  long failures = 0;
  long skipped = 0;      // lines the journal held as already in
  bool changed = false;  // work of the run was committed (RunObserver::workCommitted())
  std::string connectReason;
  std::string settingsReason;
  std::string connectedText;  // what a verbose run says of its last connect that succeeded
  std::vector<PassRecord> passes;

 private:
  bool keepFailures_;
};

// One target group's run, as a new process would make it: an engine and connection of its own, its
// messages kept together in `text`.
struct TargetResult {
  TargetOutcome outcome = TargetOutcome::Refused;
  long statements = 0;
  long skipped = 0;  // lines the journal held as already in
  long countedFailures = 0;
  long logOnlyFailures = 0;
  // The run changed its database: a line ran that was not rolled back, or the stamp was written.
  bool changed = false;
  double seconds = 0;
  std::string
      logFolder;  // relative to the current directory, with a trailing '/'; empty when none was written
  // The messages and the error that ended it, with what one target's run on a terminal adds on stderr:
  // settings that refused the connect, with --verbose a connect's reason, client library and link.
  std::string text;
  std::string lastMessage;         // the last message shown to the operator, empty when none
  std::string error;               // the error box's text when an error ended it, else empty
  std::vector<PassRecord> passes;  // the passes that started, in order
};

// What a target's run keeps for the report, and what the check must know of the scripts.
struct TargetReporting {
  bool keepFailures = false;    // every failed statement, in the passes of the result
  bool scriptsStopRun = false;  // see runMode()
  long unprovableLines = 0;     // a rehearsal's lines whose outcome it cannot prove
};

// A rehearsal's last line: "12 lines rehearsed, 2 would fail, 1 not provable".
std::string rehearsalClosingLine(long statements, long failures, long unprovableLines);

// The logs of a target go to its group's log folder (under rehearsal/ for a rehearsal), made
// when its first pass starts; a check writes none. `secrets` are withheld from a connect's reason.
// `watcher`, when given, hears the run's hooks too.
TargetResult runTarget(const TargetGroup& group, Mode mode, engine::EngineSettings settings, bool verbose,
                       const std::vector<std::string>& secrets, const TargetReporting& reporting = {},
                       engine::RunObserver* watcher = nullptr);

// Where a target is while the command runs; once the command has ended, every target has.
enum class TargetState { Waiting, Running, Ended };

// One target as the command reports it: as the operator named it, its database and how its run went.
struct TargetRecord {
  std::string name;      // the state's entry, the --uf value when it picks none, "Local" for --local
  Target target;         // as named; empty for --local
  std::string database;  // "pop11"; for --local the two database files
  std::string server;    // as given; "127.0.0.1" for --local
  int exitStatus = 0;
  TargetResult result;  // so far, while it runs
  TargetState state = TargetState::Ended;
};

// How many of the targets changed their database; a database named twice counts under each name.
long changedTargets(const std::vector<TargetRecord>& targets);

}  // namespace cli
