/*
 * Reads the command line and hands over to one of three jobs, whose result becomes the exit
 * status: printing help or version, protecting a password, or running the update command. They are
 * tested in that order, so a help or version flag wins over a password to protect. Usage and
 * output errors are caught here and reported on stderr.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/PasswordProtection.h"
#include "cli/StandardOutput.h"
#include "cli/UpdateCommand.h"
#include "settings/FrontEndSettings.h"

#if !defined(RADUZIZO_VERSION) || !defined(RADUZIZO_SHORT_VERSION)
#error "RADUZIZO_VERSION and RADUZIZO_SHORT_VERSION must be defined by the build"
#endif

int main(int argc, char** argv) {
  cli::holdClosedStandardStreams();
  cli::Options options;
  try {
    options = cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "raduzizokru-cli: %s\n%s", e.what(), cli::usageText().c_str());
    return cli::kExitUsage;
  }
  if (options.help || options.version) {
    try {
      // With both flags set, the help text is printed and the version line left out.
      cli::writeAndFlush(stdout, options.help ? cli::helpText()
                                              : std::string("raduzizokru-cli ") + RADUZIZO_VERSION +
                                                    " (brings KRU to version 3.4)\n");
    } catch (const cli::OutputError& e) {
      std::fprintf(stderr, "raduzizokru-cli: %s\n", e.what());
      return cli::kExitError;
    }
    return cli::kExitDone;
  }
  if (options.protectPassword) {
    return cli::protectPassword(*options.protectPassword, options.thisAccount, cli::standardInputPassword(),
                                settings::executableDirectory, stderr);
  }
  cli::ignoreBrokenPipe();
  return cli::runUpdateCommand(options, RADUZIZO_SHORT_VERSION);
}
