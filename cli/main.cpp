#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ObserverPair.h"
#include "cli/PasswordInput.h"
#include "cli/RetryFile.h"
#include "cli/RunReport.h"
#include "cli/SeveralTargets.h"
#include "cli/StandardOutput.h"
#include "cli/StateChoice.h"
#include "cli/Summary.h"
#include "cli/TargetRun.h"
#include "cli/Targets.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "engine/ConnectionProfiles.h"
#include "engine/RehearsalCheck.h"
#include "engine/RehearsalLimits.h"
#include "engine/ScriptNotes.h"
#include "engine/UpdateEngine.h"
#include "frontend/ErrorBoxText.h"
#include "settings/FrontEndSettings.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

#if !defined(RADUZIZO_VERSION) || !defined(RADUZIZO_SHORT_VERSION)
#error "RADUZIZO_VERSION and RADUZIZO_SHORT_VERSION must be defined by the build"
#endif

namespace {

// Exit statuses of raduzizokru-cli besides the targets' own (TargetRun.h).
constexpr int kDone = 0;
constexpr int kRefused = 2;      // --protect-password was given no password, an empty one or two that differ
constexpr int kRunError = 3;     // an error ended the run
constexpr int kUsageError = 64;  // EX_USAGE

cli::Mode modeOf(const cli::Options& options) {
  return options.check ? cli::Mode::Check : options.rehearse ? cli::Mode::Rehearse : cli::Mode::Run;
}

// The error box of the window, on stderr.
int reportRunError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return kRunError;
}

// The refusal of --protect-password, which leaves the ini as it was.
int refuseProtection(const char* why) {
  std::fprintf(stderr, "raduzizokru-cli: %s; RaduzizoKRU.ini is unchanged\n", why);
  return kRefused;
}

// Reads the password without echo (twice from a console, against a typing error nobody sees) and writes
// it into the ini beside the executable; never shows it.
int protectPassword(const std::string& key, bool thisAccount) {
  try {
    const std::string directory = settings::executableDirectory();
    const std::optional<std::string> password = cli::readPassword(key + ": ");
    if (!password) {
      return refuseProtection("no password given");
    }
    // An empty line (Enter alone, `echo |`) would replace the stored password by none.
    if (password->empty()) {
      return refuseProtection("the password is empty");
    }
    if (cli::standardInputIsConsole() && cli::readPassword(key + " again: ") != password) {
      return refuseProtection("the two passwords typed differ");
    }
    const platform::SealScope scope =
        thisAccount ? platform::SealScope::Account : platform::SealScope::Machine;
    const bool sealed = settings::protectPassword(directory, key, *password, scope);
    std::fprintf(stderr, "raduzizokru-cli: %s written into %sRaduzizoKRU.ini, %s\n", key.c_str(),
                 directory.c_str(),
                 !sealed ? "as it is (this system has no machine seal); only the file's owner may read it"
                 : thisAccount ? "sealed for this Windows account on this machine: only it can unseal it"
                               : "sealed for this machine: every account of it can unseal it");
    return kDone;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s; RaduzizoKRU.ini is unchanged\n", e.what());
    return kRunError;
  }
}

// With --verbose: a password that no setting gave is empty, and a refused login looks like any other.
void notePasswordGivenNowhere(engine::InstallationType type, const std::string& directory) {
  if (type == engine::InstallationType::None) {
    return;
  }
  const settings::PasswordSetting& setting =
      type == engine::InstallationType::Local ? settings::kLocalPassword : settings::kStatePassword;
  if (settings::givenNowhere(setting, directory)) {
    std::fprintf(stderr,
                 "raduzizokru-cli: %s is empty: %s is not set and RaduzizoKRU.ini beside the program "
                 "does not give it\n",
                 setting.key, setting.variable);
  }
}

// What the command reads of the scripts before anything connects: the notes a check and a rehearsal show,
// and a rehearsal's lines that cannot be rehearsed.
struct ScriptReading {
  std::vector<engine::ScriptNote> notes;  // in the passes' order, by line
  long unprovable = 0;                    // a rehearsal's "not provable" notes among them
  std::vector<engine::RefusedLine> refused;
};

ScriptReading readScripts(engine::InstallationType installationType, const engine::EngineSettings& settings,
                          cli::Mode mode) {
  ScriptReading reading;
  if (mode == cli::Mode::Run || installationType == engine::InstallationType::None) {
    return reading;
  }
  const bool local = installationType == engine::InstallationType::Local;
  const db::Dialect dialect = local ? db::Dialect::Firebird : db::Dialect::PostgreSQL;
  const std::vector<engine::PassPlan> passes =
      engine::plannedPasses(local, !local, settings.ScriptDirectory, "");
  reading.notes = engine::scriptNotes(passes, dialect);
  if (mode == cli::Mode::Rehearse) {
    std::vector<engine::ScriptNote> unprovable = engine::unprovableLines(passes, dialect);
    reading.unprovable = static_cast<long>(unprovable.size());
    reading.notes.insert(reading.notes.end(), unprovable.begin(), unprovable.end());
    const auto passIndex = [&](const engine::ScriptNote& note) {
      return std::ranges::find(passes, note.scriptFile, &engine::PassPlan::scriptFile) - passes.begin();
    };
    std::ranges::stable_sort(reading.notes, [&](const engine::ScriptNote& a, const engine::ScriptNote& b) {
      return std::pair(passIndex(a), a.line) < std::pair(passIndex(b), b.line);
    });
    reading.refused = engine::rehearsalRefusals(passes, dialect);
  }
  return reading;
}

// The notes, one line each, before anything connects; then a rehearsal's refused lines. A rehearsal runs
// nothing when a script holds a line that would end its transaction or cannot run in one. True when it
// may go on.
bool showScriptReading(const ScriptReading& reading) {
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
  cli::writeAndFlush(stdout, text);
  return reading.refused.empty();
}

// The target of a command without several targets, as the report and the retry file name it.
cli::TargetRecord singleTarget(const cli::Options& options) {
  cli::TargetRecord record;
  if (options.installationType == engine::InstallationType::Local) {
    record.name = "Local";
    record.database = std::string(engine::kLocalProductFile) + ", " + std::string(engine::kLocalPelFile);
    record.server = "127.0.0.1";
    return record;
  }
  record.target = {options.uf.value_or(""), cli::chooseState(options.uf), options.server};
  record.name = record.target.state.index != -1 ? record.target.state.text : record.target.uf;
  const std::vector<cli::TargetGroup> group = cli::groupByDatabase({record.target});
  record.database = group.front().database;
  record.server = group.front().host;
  return record;
}

// The run of the one target; `outputError` says why stdout could not be written, when it could not.
cli::TargetRecord runOneTarget(const cli::Options& options, engine::EngineSettings engineSettings,
                               cli::Mode mode, const cli::TargetReporting& reporting,
                               std::string& outputError) {
  cli::TargetRecord record = singleTarget(options);
  const cli::StandardErrorConsole console;
  cli::TerminalProgress progress(stderr, options.progress || console.isConsole(), console.clearsLines(),
                                 options.verbose,
                                 {engineSettings.LocalPassword, engineSettings.StatePassword});
  cli::RunTally tally(mode == cli::Mode::Rehearse ? cli::kRehearsalFolder : "", reporting.keepFailures);
  cli::ObserverPair observers(progress, tally);
  cli::TerminalFrontEnd frontEnd(options.installationType, cli::chooseState(options.uf), options.server,
                                 stdout, progress);
  engine::UpdateEngine engine(frontEnd, frontEnd, std::move(engineSettings));
  engine.setObserver(&observers);
  if (mode == cli::Mode::Rehearse) {
    engine.setRehearsal(true);
    engine.setLogDirectory(cli::kRehearsalFolder);
    std::error_code ignored;
    // A folder that cannot be made shows as the log's own file error when the run creates it.
    std::filesystem::create_directories(cli::kRehearsalFolder, ignored);
  }
  const auto started = std::chrono::steady_clock::now();
  const cli::ModeResult result = cli::runMode(engine, mode, frontEnd, reporting.scriptsStopRun);
  progress.finish();
  if (result.outcome == cli::TargetOutcome::Error) {
    reportRunError(result.error);
  }
  if (mode == cli::Mode::Rehearse && result.outcome != cli::TargetOutcome::Refused &&
      frontEnd.outputError().empty()) {
    try {
      cli::writeAndFlush(
          stdout,
          cli::rehearsalClosingLine(tally.statements, tally.failures, reporting.unprovableLines) + "\n");
    } catch (const cli::OutputError& e) {
      outputError = e.what();
    }
  }
  if (!frontEnd.outputError().empty()) {
    outputError = frontEnd.outputError();
  }
  if (!outputError.empty()) {
    outputError += "; the run went on to its end (" + cli::outcomeText(result.outcome, mode) +
                   ") without showing its messages";
  }
  record.exitStatus = cli::exitStatus(result.outcome, mode);
  record.result.outcome = result.outcome;
  record.result.statements = tally.statements;
  record.result.countedFailures = engine.FailureCount;
  record.result.logOnlyFailures = tally.failures - engine.FailureCount;
  record.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  record.result.logFolder = tally.passesRan ? (tally.logFolder.empty() ? "./" : tally.logFolder) : "";
  record.result.lastMessage = frontEnd.lastMessage();
  record.result.error = result.error;
  record.result.passes = std::move(tally.passes);
  return record;
}

cli::SeveralTargetsResult runTargets(const cli::Options& options,
                                     const engine::EngineSettings& engineSettings, cli::Mode mode,
                                     const std::vector<cli::TargetGroup>& groups, std::size_t canaryGroups,
                                     const cli::TargetReporting& reporting) {
  const cli::StandardErrorConsole console;
  cli::SeveralTargetsSettings settings;
  settings.mode = mode;
  settings.jobs = options.jobs;
  settings.progress = options.progress || console.isConsole();
  settings.verbose = options.verbose;
  settings.secrets = {engineSettings.LocalPassword, engineSettings.StatePassword};
  settings.summaryFile = cli::summaryFileName(mode);
  settings.reporting = reporting;
  settings.canary = canaryGroups;
  return cli::runSeveralTargets(groups, engineSettings, settings, stdout, stderr);
}

// Each target refused before anything connected, with the message shown.
std::vector<cli::TargetRecord> refusedTargets(std::vector<cli::TargetRecord> targets, cli::Mode mode,
                                              const std::string& message) {
  for (cli::TargetRecord& record : targets) {
    record.result.outcome = cli::TargetOutcome::Refused;
    record.result.lastMessage = message;
    record.exitStatus = cli::exitStatus(cli::TargetOutcome::Refused, mode);
  }
  return targets;
}

// Writes the report and the retry file when they were asked for, each whole or not at all. A file that
// cannot be written is named on stderr and makes the status that of an error.
int writeCommandFiles(const cli::Options& options, cli::RunReport& report) {
  int status = report.exitStatus;
  const auto write = [&](const char* option, const std::string& name, const std::string& text) {
    try {
      textio::writeWholeFile(name, text);
    } catch (const textio::IoError& e) {
      std::fprintf(stderr, "raduzizokru-cli: %s %s cannot be written: %s\n", option, name.c_str(), e.what());
      status = kRunError;
    }
  };
  if (options.retryFile) {
    write("--retry-file", *options.retryFile, cli::retryFileText(report.targets, report.mode));
  }
  if (options.reportFile) {
    write("--report", *options.reportFile, cli::reportJson(report));
  }
  return status;
}

// The command once its settings and targets are read: the script notes, then the target or targets.
void runCommand(const cli::Options& options, engine::EngineSettings engineSettings,
                const std::vector<cli::TargetGroup>& groups, std::size_t canaryGroups,
                cli::RunReport& report) {
  const engine::InstallationType installationType =
      options.severalTargets() ? engine::InstallationType::Estadual : options.installationType;
  const ScriptReading reading = readScripts(installationType, engineSettings, report.mode);
  report.notes = reading.notes;
  const cli::TargetReporting reporting{options.reportFile.has_value(), engine::stopsRun(reading.notes),
                                       reading.unprovable};
  if (!showScriptReading(reading)) {
    std::vector<cli::TargetRecord> targets;
    if (options.severalTargets()) {
      for (const cli::TargetGroup& group : groups) {
        for (const cli::Target& target : group.targets) {
          targets.push_back({target.state.index != -1 ? target.state.text : target.uf,
                             target,
                             group.database,
                             group.host,
                             0,
                             {}});
        }
      }
    } else {
      targets.push_back(singleTarget(options));
    }
    report.targets = refusedTargets(std::move(targets), report.mode, engine::kRehearsalRefused);
    report.exitStatus = cli::exitStatus(cli::TargetOutcome::Refused, report.mode);
    return;
  }
  std::string outputError;
  if (options.severalTargets()) {
    cli::SeveralTargetsResult ran =
        runTargets(options, engineSettings, report.mode, groups, canaryGroups, reporting);
    report.targets = std::move(ran.targets);
    report.exitStatus = ran.exitStatus;
    outputError = ran.outputError;
  } else {
    report.targets.push_back(
        runOneTarget(options, std::move(engineSettings), report.mode, reporting, outputError));
    report.exitStatus = report.targets.back().exitStatus;
  }
  // The targets' own outcomes stay in the report; the command could not show them.
  if (!outputError.empty()) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", outputError.c_str());
    report.exitStatus = kRunError;
  }
}

int run(const cli::Options& options) {
  cli::RunReport report;
  report.mode = modeOf(options);
  report.version = RADUZIZO_SHORT_VERSION;
  report.started = cli::utcTimestamp();
  const auto started = std::chrono::steady_clock::now();
  engine::EngineSettings engineSettings;
  std::vector<cli::TargetGroup> groups;
  std::size_t canaryGroups = 0;
  try {
    const std::string directory = settings::executableDirectory();
    engineSettings = settings::readEngineSettings(directory);
    if (const std::string warning = settings::passwordFileWarning(directory); !warning.empty()) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", warning.c_str());
    }
    if (options.verbose) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", settings::settingsFileNote(directory).c_str());
      notePasswordGivenNowhere(
          options.severalTargets() ? engine::InstallationType::Estadual : options.installationType,
          directory);
    }
    if (options.severalTargets()) {
      // Every line of a targets file is read before anything connects.
      const std::vector<cli::Target> targets = cli::targetsOf(options);
      groups = cli::groupByDatabase(targets);
      if (options.canary != 0) {
        // The databases of the first N targets; a database named twice runs once.
        canaryGroups =
            cli::groupByDatabase({targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                         options.canary, targets.size()))})
                .size();
      }
    }
  } catch (const cli::TargetsError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
    return kUsageError;
  } catch (const std::exception& e) {
    report.exitStatus = reportRunError(frontend::errorBoxText(e.what()));
  }
  if (report.targets.empty() && report.exitStatus == kDone) {
    try {
      runCommand(options, std::move(engineSettings), groups, canaryGroups, report);
    } catch (const cli::ThreadsError& e) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
      report.exitStatus = kRunError;
    } catch (const std::exception& e) {
      report.exitStatus = reportRunError(frontend::errorBoxText(e.what()));
    }
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return writeCommandFiles(options, report);
}

}  // namespace

int main(int argc, char** argv) {
  cli::Options options;
  try {
    options = cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n%s", e.what(), cli::usageText().c_str());
    return kUsageError;
  }
  if (options.help || options.version) {
    try {
      cli::writeAndFlush(stdout, options.help ? cli::helpText()
                                              : std::string("raduzizokru-cli ") + RADUZIZO_VERSION +
                                                    " (brings KRU to version 3.4)\n");
    } catch (const cli::OutputError& e) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
      return kRunError;
    }
    return kDone;
  }
  if (options.protectPassword) {
    return protectPassword(*options.protectPassword, options.thisAccount);
  }
  cli::ignoreBrokenPipe();
  return run(options);
}
