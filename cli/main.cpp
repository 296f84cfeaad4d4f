#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/PasswordInput.h"
#include "cli/StandardOutput.h"
#include "cli/StateChoice.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "engine/UpdateEngine.h"
#include "frontend/ErrorBoxText.h"
#include "settings/FrontEndSettings.h"

#ifndef RADUZIZO_VERSION
#error "RADUZIZO_VERSION must be defined by the build"
#endif

namespace {

// Exit statuses of raduzizokru-cli.
constexpr int kDone = 0;         // stamped, or already at 3.4
constexpr int kNotStamped = 1;   // finished with counted failures, or the stamp failed
constexpr int kRefused = 2;      // validation or a connect refused the run
constexpr int kRunError = 3;     // an error ended the run
constexpr int kUsageError = 64;  // EX_USAGE

int exitStatus(engine::RunOutcome outcome) {
  switch (outcome) {
    case engine::RunOutcome::Stamped:
    case engine::RunOutcome::AlreadyCurrent:
      return kDone;
    case engine::RunOutcome::NotStamped:
      return kNotStamped;
    case engine::RunOutcome::Refused:
      return kRefused;
  }
  return kRunError;
}

// The error box of the window, on stderr.
int reportRunError(const std::exception& e) {
  std::fprintf(stderr, "%s\n", frontend::errorBoxText(e.what()).c_str());
  return kRunError;
}

// Reads the password without echo and writes it into the ini beside the executable; never shows it.
int protectPassword(const std::string& key) {
  try {
    const std::string directory = settings::executableDirectory();
    const std::optional<std::string> password = cli::readPassword(key + ": ");
    if (!password) {
      std::fprintf(stderr, "raduzizokru-cli: no password given; RaduzizoKRU.ini is unchanged\n");
      return kRefused;
    }
    const bool sealed = settings::protectPassword(directory, key, *password);
    std::fprintf(stderr, "raduzizokru-cli: %s written into %sRaduzizoKRU.ini, %s\n", key.c_str(),
                 directory.c_str(),
                 sealed ? "sealed for this machine"
                        : "as it is (this system has no machine seal); only the file's owner may read it");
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

int runUpdate(const cli::Options& options) {
  engine::EngineSettings engineSettings;
  try {
    const std::string directory = settings::executableDirectory();
    engineSettings = settings::readEngineSettings(directory);
    if (const std::string warning = settings::passwordFileWarning(directory); !warning.empty()) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", warning.c_str());
    }
    if (options.verbose) {
      notePasswordGivenNowhere(options.installationType, directory);
    }
  } catch (const std::exception& e) {
    return reportRunError(e);
  }
  const cli::StandardErrorConsole console;
  cli::TerminalProgress progress(stderr, options.progress || console.isConsole(), console.clearsLines(),
                                 options.verbose,
                                 {engineSettings.LocalPassword, engineSettings.StatePassword});
  cli::TerminalFrontEnd frontEnd(options.installationType, cli::chooseState(options.uf), options.server,
                                 stdout, progress);
  engine::UpdateEngine engine(frontEnd, frontEnd, std::move(engineSettings));
  engine.setObserver(&progress);
  try {
    const engine::RunOutcome outcome = engine.Run();
    progress.finish();
    return exitStatus(outcome);
  } catch (const std::exception& e) {
    progress.finish();
    return reportRunError(e);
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
    return protectPassword(*options.protectPassword);
  }
  return runUpdate(options);
}
