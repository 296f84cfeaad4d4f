#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/PasswordInput.h"
#include "cli/SeveralTargets.h"
#include "cli/StandardOutput.h"
#include "cli/StateChoice.h"
#include "cli/Summary.h"
#include "cli/TargetRun.h"
#include "cli/Targets.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "engine/RehearsalCheck.h"
#include "engine/UpdateEngine.h"
#include "frontend/ErrorBoxText.h"
#include "settings/FrontEndSettings.h"

#ifndef RADUZIZO_VERSION
#error "RADUZIZO_VERSION must be defined by the build"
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

// A rehearsal runs nothing when a script holds a line that would end its transaction or cannot run in
// one: each such line is shown with its number, then the refusal. True when it may go on.
bool rehearsalAllowed(engine::InstallationType installationType, const engine::EngineSettings& settings,
                      cli::Mode mode) {
  if (mode != cli::Mode::Rehearse || installationType == engine::InstallationType::None) {
    return true;
  }
  const bool local = installationType == engine::InstallationType::Local;
  const std::vector<engine::RefusedLine> refused =
      engine::rehearsalRefusals(engine::plannedPasses(local, !local, settings.ScriptDirectory, ""),
                                local ? db::Dialect::Firebird : db::Dialect::PostgreSQL);
  if (refused.empty()) {
    return true;
  }
  std::string text;
  for (const engine::RefusedLine& line : refused) {
    text += engine::refusalText(line) + "\n";
  }
  text += "Rehearsal refused: nothing was run\n";
  cli::writeAndFlush(stdout, text);
  return false;
}

int runOneTarget(const cli::Options& options, engine::EngineSettings engineSettings, cli::Mode mode) {
  const cli::StandardErrorConsole console;
  cli::TerminalProgress progress(stderr, options.progress || console.isConsole(), console.clearsLines(),
                                 options.verbose,
                                 {engineSettings.LocalPassword, engineSettings.StatePassword});
  cli::TerminalFrontEnd frontEnd(options.installationType, cli::chooseState(options.uf), options.server,
                                 stdout, progress);
  engine::UpdateEngine engine(frontEnd, frontEnd, std::move(engineSettings));
  engine.setObserver(&progress);
  if (mode == cli::Mode::Rehearse) {
    engine.setRehearsal(true);
    engine.setLogDirectory(cli::kRehearsalFolder);
    std::error_code ignored;
    // A folder that cannot be made shows as the log's own file error when the run creates it.
    std::filesystem::create_directories(cli::kRehearsalFolder, ignored);
  }
  const cli::ModeResult result = cli::runMode(engine, mode, frontEnd);
  progress.finish();
  if (result.outcome == cli::TargetOutcome::Error) {
    reportRunError(result.error);
  }
  if (!frontEnd.outputError().empty()) {
    std::fprintf(stderr,
                 "raduzizokru-cli: %s; the run went on to its end (%s) without showing its messages\n",
                 frontEnd.outputError().c_str(), cli::outcomeText(result.outcome, mode).c_str());
    return kRunError;
  }
  return cli::exitStatus(result.outcome, mode);
}

int runTargets(const cli::Options& options, const engine::EngineSettings& engineSettings, cli::Mode mode,
               const std::vector<cli::TargetGroup>& groups) {
  const cli::StandardErrorConsole console;
  cli::SeveralTargetsSettings settings;
  settings.mode = mode;
  settings.jobs = options.jobs;
  settings.progress = options.progress || console.isConsole();
  settings.verbose = options.verbose;
  settings.secrets = {engineSettings.LocalPassword, engineSettings.StatePassword};
  settings.summaryFile = cli::summaryFileName(mode);
  return cli::runSeveralTargets(groups, engineSettings, settings, stdout, stderr);
}

int run(const cli::Options& options) {
  const cli::Mode mode = modeOf(options);
  engine::EngineSettings engineSettings;
  std::vector<cli::TargetGroup> groups;
  try {
    const std::string directory = settings::executableDirectory();
    engineSettings = settings::readEngineSettings(directory);
    if (const std::string warning = settings::passwordFileWarning(directory); !warning.empty()) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", warning.c_str());
    }
    if (options.verbose) {
      notePasswordGivenNowhere(
          options.severalTargets() ? engine::InstallationType::Estadual : options.installationType,
          directory);
    }
    if (options.severalTargets()) {
      // Every line of a targets file is read before anything connects.
      groups = cli::groupByDatabase(cli::targetsOf(options));
    }
  } catch (const cli::TargetsError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
    return kUsageError;
  } catch (const std::exception& e) {
    return reportRunError(frontend::errorBoxText(e.what()));
  }
  try {
    const engine::InstallationType installationType =
        options.severalTargets() ? engine::InstallationType::Estadual : options.installationType;
    if (!rehearsalAllowed(installationType, engineSettings, mode)) {
      return cli::exitStatus(cli::TargetOutcome::Refused, mode);
    }
    return options.severalTargets() ? runTargets(options, engineSettings, mode, groups)
                                    : runOneTarget(options, std::move(engineSettings), mode);
  } catch (const cli::OutputError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
    return kRunError;
  } catch (const cli::ThreadsError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
    return kRunError;
  } catch (const std::exception& e) {
    return reportRunError(frontend::errorBoxText(e.what()));
  }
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
