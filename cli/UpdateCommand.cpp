/*
 * Carries out the update command from its options to its exit status. runUpdateCommand() reads the
 * settings and targets, runCommand() checks the scripts and starts either one target or several
 * groups, and writeCommandFiles() writes the files asked for. One RunReport travels through these
 * steps and collects the notes, the target records and the status. An optional LiveReport watches
 * the runs on the way. Errors are turned into messages on stderr and a status, so that the closing
 * files can still be written after a failed run.
 */
#include "cli/UpdateCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LiveReport.h"
#include "cli/NamedTargets.h"
#include "cli/PasswordProtection.h"
#include "cli/RetryFile.h"
#include "cli/RunReport.h"
#include "cli/StandardOutput.h"
#include "cli/TargetRecord.h"
#include "cli/TargetsOutput.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "engine/ConnectionProfiles.h"
#include "engine/ScriptNotes.h"
#include "frontend/ErrorBoxText.h"
#include "runs/ObserverPair.h"
#include "runs/ScriptPreCheck.h"
#include "runs/SeveralTargets.h"
#include "runs/StateChoice.h"
#include "runs/Summary.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"
#include "settings/FrontEndSettings.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace cli {

namespace {

// A check wins when both options are set.
runs::Mode modeOf(const Options& options) {
  return options.check ? runs::Mode::Check : options.rehearse ? runs::Mode::Rehearse : runs::Mode::Run;
}

// The error box of the window, on stderr.
int reportRunError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return kExitError;
}

// The target of a command without several targets, as the report and the retry file name it.
TargetRecord singleTarget(const Options& options) {
  TargetRecord record;
  // A local run uses fixed file names and the loopback address, and returns before a state is
  // looked up.
  if (options.installationType == engine::InstallationType::Local) {
    record.name = "Local";
    record.database = std::string(engine::kLocalProductFile) + ", " + std::string(engine::kLocalPelFile);
    record.server = "127.0.0.1";
    return record;
  }
  record.target = {options.uf.value_or(""), runs::chooseState(options.uf), options.server};
  record.name = runs::targetName(record.target);
  // Grouping a single target gives exactly one group, so front() exists. It is used to get the
  // database and host by the same rule as for several targets.
  const std::vector<runs::TargetGroup> group = runs::groupByDatabase({record.target});
  record.database = group.front().database;
  record.server = group.front().host;
  return record;
}

// The run of the one target, its messages and progress shown as they come; `outputError` says why
// stdout could not be written, when it could not.
TargetRecord showOneTarget(const Options& options, engine::EngineSettings engineSettings, runs::Mode mode,
                           const runs::TargetReporting& reporting, runs::TargetWatch* watch,
                           std::string& outputError) {
  TargetRecord record = singleTarget(options);
  const StandardErrorConsole console;
  // The passwords are copied here, before the settings are moved into the run below. The progress
  // line appears on request or when stderr is a console.
  TerminalProgress progress(stderr, options.progress || console.isConsole(), console.clearsLines(),
                            options.verbose, {engineSettings.LocalPassword, engineSettings.StatePassword});
  // Stands in for the watch when there is none, so that the pair has two observers in either case.
  // It is declared first so that it outlives the pair.
  engine::RunObserver unwatched;
  runs::ObserverPair watched(progress, watch != nullptr ? watch->groupStarted(0) : unwatched);
  // The front end keeps a reference to `progress`, so `progress` has to be declared before it.
  TerminalFrontEnd frontEnd(options.installationType, runs::chooseState(options.uf), options.server, stdout,
                            progress);
  // The front end is passed twice because it plays two parts: the inputs of the target and the
  // operator's services.
  record.result = runs::runTarget({frontEnd, frontEnd, &watched}, mode,
                                  mode == runs::Mode::Rehearse ? runs::kRehearsalFolder : "",
                                  std::move(engineSettings), reporting);
  const runs::TargetResult& result = record.result;
  // Ends an open progress line first, so that the error text and the closing line below do not run
  // on from it.
  progress.finish();
  if (result.outcome == runs::TargetOutcome::Error) {
    reportRunError(result.error);
  }
  // The closing line is tried only when every message before it could be written; totals after
  // missing messages would mislead.
  if (mode == runs::Mode::Rehearse && result.outcome != runs::TargetOutcome::Refused &&
      frontEnd.outputError().empty()) {
    try {
      writeAndFlush(stdout,
                    rehearsalClosingLine(result.statements, result.countedFailures + result.logOnlyFailures,
                                         reporting.unprovableLines) +
                        "\n");
    } catch (const OutputError& e) {
      outputError = e.what();
    }
  }
  // At most one of the two reasons is set, as a front end that failed also prevents the closing
  // line above.
  if (!frontEnd.outputError().empty()) {
    outputError = frontEnd.outputError();
  }
  if (!outputError.empty()) {
    outputError += "; the run went on to its end (" + runs::outcomeText(result.outcome, mode) +
                   ") without showing its messages";
  }
  // Depends on the run's outcome alone. Output that failed is reported through `outputError`, and
  // runCommand() turns it into an error status.
  record.exitStatus = exitStatus(result.outcome, mode);
  if (watch != nullptr) {
    watch->groupFinished(0, result);
  }
  return record;
}

// Only gathers the settings for showSeveralTargets(). `canaryGroups` counts groups, not the
// targets the user gave, and 0 stands for no canary.
SeveralTargetsResult runTargets(const Options& options, const engine::EngineSettings& engineSettings,
                                runs::Mode mode, const std::vector<runs::TargetGroup>& groups,
                                std::size_t canaryGroups, const runs::TargetReporting& reporting,
                                runs::TargetWatch* watch) {
  const StandardErrorConsole console;
  SeveralTargetsShowing settings;
  settings.run.mode = mode;
  settings.run.jobs = options.jobs;
  settings.run.reporting = reporting;
  settings.run.canary = canaryGroups;
  settings.run.watch = watch;
  settings.target = {mode,
                     options.verbose,
                     {engineSettings.LocalPassword, engineSettings.StatePassword},
                     reporting.unprovableLines};
  // The progress goes to stderr, so that is the stream asked whether it is a console.
  settings.progress = options.progress || console.isConsole();
  settings.summaryFile = runs::summaryFileName(mode);
  return showSeveralTargets(groups, engineSettings, settings, stdout, stderr);
}

// Every target the command names, none of them run yet.
std::vector<TargetRecord> namedTargets(const Options& options, const std::vector<runs::TargetGroup>& groups) {
  // `groups` is empty for a single target, whose record comes from the options instead.
  if (!options.severalTargets()) {
    return {singleTarget(options)};
  }
  std::vector<TargetRecord> targets;
  for (const runs::TargetGroup& group : groups) {
    for (const runs::Target& target : group.targets) {
      // Targets of one group become separate records with the same database and host. The status 0
      // and the empty result are placeholders until an outcome is known.
      targets.push_back({runs::targetName(target), target, group.database, group.host, 0, {}});
    }
  }
  return targets;
}

// Each target ended with `outcome` before anything connected, with the message given.
std::vector<TargetRecord> unstartedTargets(std::vector<TargetRecord> targets, runs::Mode mode,
                                           runs::TargetOutcome outcome, const std::string& message) {
  // Each record gets its own status from the outcome, so the report and the retry file can treat
  // these like targets that ran.
  for (TargetRecord& record : targets) {
    record.result.outcome = outcome;
    record.result.lastMessage = message;
    record.exitStatus = exitStatus(outcome, mode);
  }
  return targets;
}

// Writes the report and the retry file when they were asked for, each whole or not at all. A file that
// cannot be written is named on stderr and makes the status that of an error.
int writeCommandFiles(const Options& options, RunReport& report) {
  int status = report.exitStatus;
  // The error is caught inside, so that a retry file that cannot be written does not keep the
  // report from being tried.
  const auto write = [&](const char* option, const std::string& name, const std::string& text) {
    try {
      textio::writeWholeFile(name, text);
    } catch (const textio::IoError& e) {
      std::fprintf(stderr, "raduzizokru-cli: %s %s cannot be written: %s\n", option, name.c_str(), e.what());
      status = kExitError;
    }
  };
  // The retry file goes first so that its failure is already in the status the report gives. A
  // failure of the report itself can change only the returned status.
  if (options.retryFile) {
    write("--retry-file", *options.retryFile, retryFileText(report.targets, report.mode));
  }
  // The report gives the status the command returns.
  report.exitStatus = status;
  if (options.reportFile) {
    write("--report", *options.reportFile, reportJson(report));
  }
  return status;
}

// The command once its settings and targets are read: the script notes, then the target or targets.
void runCommand(const Options& options, engine::EngineSettings engineSettings,
                const std::vector<runs::TargetGroup>& groups, std::size_t canaryGroups, RunReport& report,
                LiveReport* live) {
  // Several targets are handled as state installations whatever the installation type in the
  // options says.
  const engine::InstallationType installationType =
      options.severalTargets() ? engine::InstallationType::Estadual : options.installationType;
  const runs::ScriptPreCheck reading =
      runs::readScripts(installationType, engineSettings.ScriptDirectory, report.mode);
  // Stored before any decision to stop, so that the report gives the notes even when the scripts
  // prevent the run.
  report.notes = reading.notes;
  if (live != nullptr) {
    live->setNotes(reading.notes);
  }
  const runs::TargetReporting reporting{options.reportFile.has_value(), engine::stopsRun(reading.notes),
                                        reading.unprovable()};
  // Nothing starts once standard output has failed: what the targets did could not be shown.
  std::string outputError;
  try {
    writeAndFlush(stdout, runs::preCheckText(reading));
  } catch (const OutputError& e) {
    outputError = e.what();
  }
  // Two things stop the command here: scripts that do not allow the run and an output that failed.
  // When both apply, the targets are recorded as refused, the scripts' verdict, and the status is
  // still that of an error.
  if (!reading.allowsRun() || !outputError.empty()) {
    report.targets = reading.allowsRun()
                         ? unstartedTargets(namedTargets(options, groups), report.mode,
                                            runs::TargetOutcome::Skipped, kStandardOutputFailed)
                         : unstartedTargets(namedTargets(options, groups), report.mode,
                                            runs::TargetOutcome::Refused, engine::kRehearsalRefused);
    report.exitStatus = exitStatus(report.targets.front().result.outcome, report.mode);
    if (!outputError.empty()) {
      std::fprintf(stderr, "raduzizokru-cli: %s; no target was started\n", outputError.c_str());
      report.exitStatus = kExitError;
    }
    return;
  }
  if (options.severalTargets()) {
    // The settings are passed by reference here because several groups share them; the single run
    // below takes them over by move.
    SeveralTargetsResult ran =
        runTargets(options, engineSettings, report.mode, groups, canaryGroups, reporting, live);
    report.targets = std::move(ran.targets);
    report.exitStatus = ran.exitStatus;
    outputError = ran.outputError;
  } else {
    // Appends to the list, so `report.targets` has to be empty when this function is called.
    report.targets.push_back(
        showOneTarget(options, std::move(engineSettings), report.mode, reporting, live, outputError));
    report.exitStatus = report.targets.back().exitStatus;
  }
  // The targets' own outcomes stay in the report; the command could not show them.
  if (!outputError.empty()) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", outputError.c_str());
    report.exitStatus = kExitError;
  }
}

}  // namespace

// Works in two guarded phases, preparation and run, and then writes the files. A targets error in
// the first phase returns at once without writing them; other standard exceptions set an error
// status and still reach writeCommandFiles().
int runUpdateCommand(const Options& options, const std::string& version) {
  RunReport report;
  report.mode = modeOf(options);
  report.version = version;
  report.started = utcTimestamp();
  // The steady clock measures the duration, so a change of the system time during a run does not
  // distort it; the timestamp above is only for display.
  const auto started = std::chrono::steady_clock::now();
  engine::EngineSettings engineSettings;
  std::vector<runs::TargetGroup> groups;
  std::size_t canaryGroups = 0;
  try {
    const std::string directory = settings::executableDirectory();
    engineSettings = settings::readEngineSettings(directory);
    // A warning is printed and the command goes on.
    if (const std::string warning = settings::passwordFileWarning(directory); !warning.empty()) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", warning.c_str());
    }
    if (options.verbose) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", settings::settingsFileNote(directory).c_str());
      std::fputs(passwordGivenNowhereNote(
                     options.severalTargets() ? engine::InstallationType::Estadual : options.installationType,
                     directory)
                     .c_str(),
                 stderr);
    }
    if (options.severalTargets()) {
      // Every line of a targets file is read before anything connects.
      const std::vector<runs::Target> targets = targetsOf(options);
      groups = runs::groupByDatabase(targets);
      // With a canary of 3 whose first two targets share a database and host, the result is 2
      // groups. Groups keep the order in which they first appear, so these are also the first 2 of
      // the full list. The min() keeps the range inside the list when N is larger than it.
      if (options.canary != 0) {
        // The databases of the first N targets; a database named twice runs once.
        canaryGroups =
            runs::groupByDatabase({targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                          options.canary, targets.size()))})
                .size();
      }
    }
  } catch (const runs::TargetsError& e) {
    // Returned as wrong usage, not as a failed run: nothing has connected yet.
    std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    report.exitStatus = reportRunError(frontend::errorBoxText(e.what()));
  }
  // An error during preparation has already changed the status, which skips the run but not the
  // files below.
  if (report.targets.empty() && report.exitStatus == kExitDone) {
    try {
      // Stays empty without a report file, and runCommand() then gets a null pointer and runs
      // unwatched. It is destroyed at the end of this block, before writeCommandFiles() writes the
      // final report under the same name.
      std::optional<LiveReport> live;
      if (options.reportFile) {
        // A copy is filled with the targets still to run, because `report` itself must keep an
        // empty list for runCommand() to fill.
        RunReport starting = report;
        starting.targets = namedTargets(options, groups);
        // One group of one target is the case of a single run, matching the index 0 it reports to
        // the watch. For several, the sizes follow the order of `groups`: three targets on two
        // databases may give 2 and 1.
        std::vector<std::size_t> groupSizes{1};
        if (options.severalTargets()) {
          groupSizes.clear();
          for (const runs::TargetGroup& group : groups) {
            groupSizes.push_back(group.targets.size());
          }
        }
        live.emplace(*options.reportFile, std::move(starting), std::move(groupSizes),
                     [] { return std::chrono::steady_clock::now(); });
        // Called before the scripts are read, so the live report begins even when they turn out to
        // prevent the run.
        live->begin();
      }
      runCommand(options, std::move(engineSettings), groups, canaryGroups, report, live ? &*live : nullptr);
    } catch (const runs::ThreadsError& e) {
      // The runner throws this before any group starts, so no target record is lost.
      std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
      report.exitStatus = kExitError;
    } catch (const std::exception& e) {
      report.exitStatus = reportRunError(frontend::errorBoxText(e.what()));
    }
  }
  // Taken after the run and before the files are written, so their writing is not part of the time
  // reported.
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return writeCommandFiles(options, report);
}

}  // namespace cli
