#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/InstallationType.h"

namespace cli {

// Where several targets come from.
enum class TargetSource {
  Uf,           // the next of Options::ufs
  AllStates,    // every state of the list
  TargetsFile,  // the lines of Options::targetsFile
};

// The options of raduzizokru-cli. They stand for what an operator sets in the window; passwords are
// never among them.
struct Options {
  engine::InstallationType installationType = engine::InstallationType::None;  // --local, --estadual
  std::optional<std::string> uf;           // --uf VALUE, as given; the last one when given more than once
  std::vector<std::string> ufs;            // every --uf VALUE, in order
  std::string server;                      // --server ADDR, as typed
  bool allStates = false;                  // --all-states: every state of the list
  std::optional<std::string> targetsFile;  // --targets FILE: UF;server lines
  // Each --uf, --all-states (its first) and --targets (its last), in the order the command line gives them.
  std::vector<TargetSource> targetSources;
  int jobs = 1;                           // --jobs N: targets at once
  bool check = false;                     // --check: verdicts only, nothing changed
  bool rehearse = false;                  // --rehearse: the run, rolled back
  bool progress = false;                  // --progress: progress lines also when stderr is no terminal
  bool verbose = false;                   // --verbose: a failed connect's own reason on stderr
  std::optional<std::string> reportFile;  // --report FILE: the JSON report
  std::optional<std::string> retryFile;   // --retry-file FILE: the targets that did not succeed
  std::size_t canary = 0;                 // --canary N: the first N targets first; 0 when not given
  // --protect-password local|state: the setting to write into RaduzizoKRU.ini, "LocalPassword" or
  // "StatePassword"; the password itself is read from standard input, never from the command line.
  std::optional<std::string> protectPassword;
  bool thisAccount = false;  // --this-account: with --protect-password, sealed for this Windows account
  bool help = false;
  bool version = false;

  // Several targets, each a run of its own with a summary: --uf more than once, --all-states or
  // --targets. They are state-level databases.
  bool severalTargets() const { return ufs.size() > 1 || allStates || targetsFile.has_value(); }
};

// An unknown option, a missing value or a stray argument; the text says which.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program name. Values come as "--uf VALUE" or "--uf=VALUE".
Options parseCommandLine(const std::vector<std::string>& arguments);

// The short usage shown after a usage error, and the full help of --help.
std::string usageText();
std::string helpText();

}  // namespace cli
