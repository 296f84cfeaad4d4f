#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/TZConnection.h"
#include "db/TZQuery.h"
#include "engine/EngineSettings.h"
#include "engine/LineJournal.h"
#include "engine/PassPlan.h"
#include "engine/RunLock.h"

namespace engine {

class WindowInputs;
class OperatorServices;
class RunObserver;
struct RunFiles;

// How a run ended, for front ends that report it (exit status). Errors that end a run are exceptions.
enum class RunOutcome {
  Refused,         // validation, a connect or a journal table that cannot be used refused the run
  AlreadyCurrent,  // version 3400 was already recorded
  Stamped,         // nothing counted failed and version 3400 was recorded
  NotStamped,      // counted failures, or the stamp itself failed
};

// The update engine the main window owns: the connection and query components, SchemaPrefix and the
// update run. Members are declared in creation order so that they are destroyed in reverse:
// ZQuery2, ZConnection2, ZQuery1, ZConnection1.
//
// Threads: an engine, with its components, is used by one thread at a time, and every call of a run
// (Run(), ValidateAndConnect(), the check's calls) is made on the same one: the window's engine thread
// (frontend/EngineThread.h) or a runner's worker (runs/SeveralTargets.h). It calls the window's inputs,
// the operator services and the observer on that thread; a front end whose window lives on another
// thread hands the calls over itself. Several engines may run at once on threads of their own: they
// share nothing but the client libraries, which each driver loads once for the process (db/Session.h).
// Between runs, the thread that made the engine may read it (FailureCount(), the components'
// settings) and destroy it.
class UpdateEngine {
 public:
  UpdateEngine(WindowInputs& inputs, OperatorServices& services, EngineSettings settings);
  UpdateEngine(const UpdateEngine&) = delete;
  UpdateEngine& operator=(const UpdateEngine&) = delete;

  // Progress hooks for the runs that follow; nullptr (the default) reports nothing.
  void setObserver(RunObserver* observer) noexcept;

  // The folder the logs of the runs that follow go to, put before their names as it stands; empty (the
  // default) is the current directory.
  void setLogDirectory(std::string directory) { logDirectory_ = std::move(directory); }

  // Runs that follow are rehearsals: both connections are opened as rehearsals, whose work is rolled back
  // when they end (db::ConnectionSettings::Rehearsal). Set it before the first run.
  void setRehearsal(bool rehearsal) noexcept;

  // Checks the window's inputs, writes the profile(s) and connects. Shows at most one message; returns
  // whether the run may go on. Nothing escapes it. The local profiles empty SchemaPrefix and the host of
  // ZConnection1; the state-level one sets SchemaPrefix to "dbkru." and the host to the trimmed server
  // address.
  bool ValidateAndConnect();

  // The whole run behind "Raduzizo". Before the probe the run takes its lock on each database it writes
  // to (RunLock.h), waiting up to RunLockWait for another run's, and is refused with a message naming
  // the lock when that run keeps it; a rehearsal takes none and shows each one held. A rehearsal whose lines
  // that database cannot rehearse (rehearsalLinesAllowed) is refused after connecting. File errors, a probe
  // error, a text the query refuses and a lost connection in a pass (db::ConnectionLost) end it with their
  // exception, unchanged, after the files opened so far are closed, the cursor restored and the wait window
  // destroyed. A version table at 3400 or above ends it as current; a stamp that changes no row has failed.
  // With the journal on, a journal table that cannot be created, written or read refuses the run before its
  // first line, with a message naming the table. A run that gets past the probe and the journals ends by
  // closing the main window.
  RunOutcome Run();

  // The version probe on ZQuery1, after ValidateAndConnect: whether version 3400 or a later one is
  // recorded. Throws what the probe meets (no version table, a prefix that does not fit).
  bool versionAlreadyRecorded();

  // The version table's rows, each "NU_VERSAO / NU_VERSAO_BANCO" as text (NULL for a null), after
  // ValidateAndConnect. Throws what the select meets.
  std::vector<std::string> versionRows();

  // After ValidateAndConnect: the passes a run makes on the installation it chose (plannedPasses()), each
  // with its log in the log folder. A run makes its PEL pass only when the installation type read when
  // that pass's turn comes is still "Local".
  std::vector<PassPlan> passes() const;

  // With the journal on, after ValidateAndConnect: the journal of the database that the passes on
  // `query` write to, opened for `use`; none with the journal off. Throws JournalError naming the table.
  std::optional<LineJournal> openJournal(PassQuery query, JournalUse use);

  // After ValidateAndConnect: the databases a run writes to, the product one and, for a local
  // installation, the PEL one.
  std::vector<LockedDatabase> writtenDatabases();

  // The counted failures of the last run (passes 1 and 3), as its passes counted them; 0 before the first
  // run and from the start of each run on.
  int FailureCount() const noexcept { return failureCount_; }

  db::TZConnection ZConnection1;
  db::TZQuery ZQuery1;
  db::TZConnection ZConnection2;
  db::TZQuery ZQuery2;
  std::string SchemaPrefix;

 private:
  // A rehearsal on a PostgreSQL database that reads backslash escapes in '...' strings
  // (standard_conforming_strings off), which the check made before connecting cannot know: its scripts'
  // lines are checked again as that database reads them, and each refused line is shown with the
  // refusal. Whether the rehearsal may go on. Throws what the query meets.
  bool rehearsalLinesAllowed(const std::vector<PassPlan>& plan);
  // `problem`: why the settings cannot be used; the connect then fails without reaching the server.
  bool connect(db::TZConnection& connection, const std::string& problem);
  // From the probe to the closed files; AlreadyCurrent, Stamped or NotStamped, or Refused when a journal
  // cannot be used or its lock is held. `lock`: the run's, none in a rehearsal; `plan`: the run's passes.
  RunOutcome update(RunFiles& files, RunLock* lock, const std::vector<PassPlan>& plan);
  // Before a run's probe: takes its lock on every database it writes to, or, in a rehearsal, which takes
  // none, shows each one another run holds. Nothing when another run keeps its lock past the wait: its
  // message is shown. Throws what the server meets.
  std::optional<RunLock> lockOrShowHeld();
  // The journals of the product database and the PEL database, each none when not in use.
  struct Journals {
    std::optional<LineJournal> product;
    std::optional<LineJournal> pel;
  };
  // The passes of `plan` in order, each announced to the observer before its script is opened; the PEL
  // pass only when the installation type read at its turn is "Local".
  void runPasses(RunFiles& files, const Journals& journals, const std::vector<PassPlan>& plan);
  RunOutcome reportOutcome();
  void endWaiting();

  WindowInputs& inputs_;
  OperatorServices& services_;
  EngineSettings settings_;
  std::string logDirectory_;
  RunObserver* observer_;
  int failureCount_ = 0;
};

}  // namespace engine
