/*
 * Turns the program's arguments into one Options value, or throws UsageError. A single loop walks
 * the arguments: options with a value go through a chain of comparisons, the others through the
 * kFlags table, whose functions write into the Options they are handed. A value is checked as it
 * is read, while most checks between options wait for checkCombination after the loop, so that
 * they do not depend on the order of the arguments. The usage and help texts stand here too and
 * have to be kept in step with the options by hand.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "runs/Targets.h"

namespace cli {

namespace {

using std::string_view_literals::operator""sv;

// Giving the same type twice is accepted; only a change from one type to the other throws. With
// "--local --estadual" the second call finds Local already set and names --estadual in the
// message.
void setInstallationType(Options& options, engine::InstallationType type, std::string_view option) {
  if (options.installationType != engine::InstallationType::None && options.installationType != type) {
    throw UsageError("--local and --estadual exclude each other (" + std::string(option) + ")");
  }
  options.installationType = type;
}

// The options that take no value.
struct Flag {
  std::string_view name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; this also
  // lets the table be constexpr.
  void (*set)(Options&);
};

// Looked up by exact name, so the order of the entries does not matter. "/?" has to be an entry,
// since without a leading dash it would otherwise count as a stray argument.
constexpr Flag kFlags[] = {
    {"--local", [](Options& o) { setInstallationType(o, engine::InstallationType::Local, "--local"); }},
    {"--estadual",
     [](Options& o) { setInstallationType(o, engine::InstallationType::Estadual, "--estadual"); }},
    {"--all-states",
     [](Options& o) {
       // Only the first --all-states records a place in targetSources; a repeat would otherwise
       // list every state a second time.
       if (!o.allStates) {
         o.targetSources.push_back(TargetSource::AllStates);
       }
       o.allStates = true;
     }},
    {"--check", [](Options& o) { o.check = true; }},
    {"--rehearse", [](Options& o) { o.rehearse = true; }},
    {"--progress", [](Options& o) { o.progress = true; }},
    {"--verbose", [](Options& o) { o.verbose = true; }},
    {"--this-account", [](Options& o) { o.thisAccount = true; }},
    {"--help", [](Options& o) { o.help = true; }},
    {"-h", [](Options& o) { o.help = true; }},
    {"/?", [](Options& o) { o.help = true; }},  // how one asks a Windows program for help
    {"--version", [](Options& o) { o.version = true; }},
};

// --jobs takes a whole number from 1 to this.
constexpr int kMostJobs = 64;

// The whole text must be the number: "8x" stops before its end, "" and " 8" do not parse, and a
// number too large for int sets the error. "0", "-1" and "65" parse but fall outside the range.
int jobCount(const std::string& value) {
  int jobs = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > kMostJobs) {
    throw UsageError("--jobs needs a number from 1 to " + std::to_string(kMostJobs) + ", not \"" + value +
                     "\"");
  }
  return jobs;
}

// --canary takes a whole number of at least 1.
std::size_t canaryCount(const std::string& value) {
  // The type is unsigned, so from_chars refuses "-1" instead of wrapping it round. 0 is refused
  // because Options::canary uses it for "not given".
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count < 1) {
    throw UsageError("--canary needs a number of targets of 1 or more, not \"" + value + "\"");
  }
  return count;
}

// A target's state and server go into a targets file, where a line break would start another line.
void refuseControlCharacter(std::string_view option, const std::string& value) {
  // An empty result means that no control character was found; otherwise the text describes the
  // one found and goes into the message instead of the raw value.
  if (const std::string found = runs::controlCharacterIn(value); !found.empty()) {
    throw UsageError(std::string(option) + " holds a control character (" + found +
                     "): give the value without it");
  }
}

// Combinations that cannot stand for one command.
void checkCombination(const Options& options) {
  // Writing a password is a command of its own, so choices of a run beside it are refused rather
  // than silently ignored. The uf test looks at whether the option was given, so --uf "" counts
  // too.
  if (options.protectPassword &&
      (options.installationType != engine::InstallationType::None || options.uf || !options.server.empty() ||
       options.allStates || options.targetsFile || options.check || options.rehearse || options.reportFile ||
       options.retryFile || options.canary != 0)) {
    throw UsageError(
        "--protect-password runs nothing: give it without --local, --estadual, --uf, --server, --all-states, "
        "--targets, --check, --rehearse, --report, --retry-file, --canary");
  }
  if (options.thisAccount && !options.protectPassword) {
    throw UsageError("--this-account goes with --protect-password only");
  }
  if (options.check && options.rehearse) {
    throw UsageError("--check and --rehearse exclude each other");
  }
  // Only an explicit --local is refused here; with no installation type given, several targets
  // pass.
  if (options.severalTargets() && options.installationType == engine::InstallationType::Local) {
    throw UsageError("several targets are state-level databases: --local does not go with them");
  }
  // A single --uf does not count as several targets: "--uf SP --canary 1" is refused, "--uf SP
  // --uf RJ --canary 1" passes.
  if (options.canary != 0 && !options.severalTargets()) {
    throw UsageError("--canary needs several targets (--uf more than once, --all-states or --targets)");
  }
  if (options.retryFile && options.installationType == engine::InstallationType::Local) {
    throw UsageError("--retry-file lists state-level targets: --local does not go with it");
  }
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A view into the caller's string, which outlives the loop; cutting it down below leaves the
    // argument itself unchanged.
    std::string_view argument = arguments[i];
    std::optional<std::string> inlineValue;
    // Only the first "=" splits, so "--server=a=b" gives the value "a=b". "--uf=" gives an empty
    // value, which is different from no value at all.
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != argument.npos) {
      inlineValue = std::string(argument.substr(equals + 1));
      argument = argument.substr(0, equals);
    }

    // Each name listed here needs its own branch below, except --server, which the final else
    // takes. A name added only here would have its value stored as the server.
    if (argument == "--uf"sv || argument == "--server"sv || argument == "--targets"sv ||
        argument == "--jobs"sv || argument == "--protect-password"sv || argument == "--report"sv ||
        argument == "--retry-file"sv || argument == "--canary"sv) {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken as it stands, even when empty, and stepping i keeps the loop
        // from reading it again as an option.
        value = arguments[++i];
      } else {
        throw UsageError("option " + std::string(argument) + " needs a value");
      }
      // Checked before anything is stored, and for both ways of giving the value.
      if (argument == "--uf"sv || argument == "--server"sv) {
        refuseControlCharacter(argument, value);
      }
      if (argument == "--uf"sv) {
        // The value is copied into ufs before it is moved into uf; the other way round, ufs could
        // get an emptied string. "--uf SP --uf RJ" leaves ufs with both, uf as RJ and two Uf
        // entries in targetSources.
        options.targetSources.push_back(TargetSource::Uf);
        options.ufs.push_back(value);
        options.uf = std::move(value);
      } else if (argument == "--protect-password"sv) {
        if (value != "local" && value != "state") {
          throw UsageError("--protect-password takes local or state");
        }
        // Stores the name of the setting, not the word typed; the test above leaves "state" as the
        // only other value.
        options.protectPassword = value == "local" ? "LocalPassword" : "StatePassword";
      } else if (argument == "--targets"sv) {
        // The file given last is the one read, where it stands.
        std::erase(options.targetSources, TargetSource::TargetsFile);
        // "--targets a --uf SP --targets b" ends as Uf, then TargetsFile, with b as the file.
        options.targetSources.push_back(TargetSource::TargetsFile);
        options.targetsFile = std::move(value);
      } else if (argument == "--jobs"sv) {
        options.jobs = jobCount(value);
      } else if (argument == "--report"sv) {
        options.reportFile = std::move(value);
      } else if (argument == "--retry-file"sv) {
        options.retryFile = std::move(value);
      } else if (argument == "--canary"sv) {
        options.canary = canaryCount(value);
      } else {
        options.server = std::move(value);
      }
    } else if (const auto flag = std::ranges::find(kFlags, argument, &Flag::name);
               flag != std::ranges::end(kFlags)) {
      // "--check=no" is refused here; dropping the value would switch on what the user meant to
      // switch off.
      if (inlineValue) {
        throw UsageError("option " + std::string(argument) + " takes no value");
      }
      flag->set(options);
    } else if (argument.starts_with("-")) {
      // Named without its value: "--password=..." must not echo what follows.
      throw UsageError("unknown option " + std::string(argument));
    } else {
      throw UsageError("unexpected argument " + std::string(argument));
    }
  }
  // Has to come after the loop, when options given later on the line are known too.
  checkCombination(options);
  return options;
}

// helpText starts with this text, so a change here shows in both.
std::string usageText() {
  return "usage: raduzizokru-cli [--local | --estadual --uf UF --server ADDR] [--check | --rehearse]\n"
         "                       [--report FILE] [--retry-file FILE] [--progress] [--verbose]\n"
         "       raduzizokru-cli [--estadual] (--uf UF ... | --all-states) --server ADDR [--targets FILE]\n"
         "                       [--jobs N] [--canary N] [--check | --rehearse] [--report FILE]\n"
         "                       [--retry-file FILE] [--progress] [--verbose]\n"
         "       raduzizokru-cli [--estadual] --targets FILE [--jobs N] [--check | --rehearse] ...\n"
         "       raduzizokru-cli --protect-password local|state [--this-account]\n"
         "       raduzizokru-cli --help | -h | /? | --version\n";
}

// Repeats facts that the code holds elsewhere, such as the default of one job in Options::jobs;
// change both together.
std::string helpText() {
  return usageText() +
         "\n"
         "Brings the KRU product database to version 3.4, as the RaduzizoKRU window does.\n"
         "\n"
         "  --local          local installation: the product and PEL Firebird databases\n"
         "  --estadual       state-level installation: the state's PostgreSQL database\n"
         "  --uf UF          the state: \"SP - 11\" or \"sp\" (case does not matter); \"\" for database pop\n"
         "  --server ADDR    the server address, as the window's server field\n"
         "  --check          only tell whether each database needs the update and which script lines\n"
         "                   would stop or fail the run; changes nothing\n"
         "  --rehearse       the whole run, rolled back at its end; logs under rehearsal/\n"
         "  --uf UF ...      given more than once: each state a run of its own, logs in a folder per "
         "database\n"
         "  --all-states     every state of the list (a database named twice runs once)\n"
         "  --targets FILE   states on other servers: lines UF;server (# comments, blank lines ignored)\n"
         "  --jobs N         up to N targets at once (default 1)\n"
         "  --canary N       the first N targets first; the others only when all of those succeeded\n"
         "  --report FILE    a JSON report of the command for programs (see the README)\n"
         "  --retry-file FILE\n"
         "                   the targets that did not succeed, as a --targets file\n"
         "  --progress       progress of each pass on stderr also when stderr is no terminal\n"
         "  --verbose        on stderr: a password no setting gives, the client library's reason for a\n"
         "                   failed connect, after a connect the SSL mode in force and whether the\n"
         "                   link is encrypted\n"
         "  --protect-password local|state\n"
         "                   reads a password from the console without echo, twice (or a line of\n"
         "                   stdin), and writes it into RaduzizoKRU.ini beside the executable as\n"
         "                   LocalPassword or StatePassword: on Windows sealed for this machine (every\n"
         "                   account of it can unseal it), on Linux in a file only its owner may read;\n"
         "                   an empty password is refused\n"
         "  --this-account   with --protect-password: on Windows sealed for the account that runs it\n"
         "                   (only that account can unseal it)\n"
         "  --help, -h, /?   this text\n"
         "  --version        the version\n"
         "\n"
         "Scripts are read from the directory of this executable; the failure logs log.txt, logO.txt and\n"
         "logPEL.txt are written to the current directory. The passwords come from KRU_LOCAL_PASSWORD and\n"
         "KRU_STATE_PASSWORD, else from RaduzizoKRU.ini beside the executable; never from the command line.\n"
         "\n"
         "Messages go to stdout, one per line; an error that ends the run goes to stderr.\n"
         "Exit status: 0 stamped or already 3.4, 1 finished without stamping, 2 refused (choices or\n"
         "connection), 3 an error ended the run, 64 usage error. --check: 0 current, 10 needs the update,\n"
         "2 refused, 3 cannot tell. --rehearse: what the run would give, plus 20. Several targets: the "
         "worst\n"
         "of them, after a summary table that summary.csv in the current directory repeats\n"
         "(summary-check.csv for --check, rehearsal/summary.csv for --rehearse).\n";
}

}  // namespace cli
