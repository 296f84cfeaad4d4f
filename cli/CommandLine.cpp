#include "cli/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace cli {

namespace {

using std::string_view_literals::operator""sv;

void setInstallationType(Options& options, engine::InstallationType type, std::string_view option) {
  if (options.installationType != engine::InstallationType::None && options.installationType != type) {
    throw UsageError("--local and --estadual exclude each other (" + std::string(option) + ")");
  }
  options.installationType = type;
}

// The options that take no value.
struct Flag {
  std::string_view name;
  void (*set)(Options&);
};

constexpr Flag kFlags[] = {
    {"--local", [](Options& o) { setInstallationType(o, engine::InstallationType::Local, "--local"); }},
    {"--estadual",
     [](Options& o) { setInstallationType(o, engine::InstallationType::Estadual, "--estadual"); }},
    {"--progress", [](Options& o) { o.progress = true; }},
    {"--verbose", [](Options& o) { o.verbose = true; }},
    {"--help", [](Options& o) { o.help = true; }},
    {"-h", [](Options& o) { o.help = true; }},
    {"--version", [](Options& o) { o.version = true; }},
};

}  // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != argument.npos) {
      inlineValue = std::string(argument.substr(equals + 1));
      argument = argument.substr(0, equals);
    }

    if (argument == "--uf"sv || argument == "--server"sv || argument == "--protect-password"sv) {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        throw UsageError("option " + std::string(argument) + " needs a value");
      }
      if (argument == "--uf"sv) {
        options.uf = std::move(value);
      } else if (argument == "--protect-password"sv) {
        if (value != "local" && value != "state") {
          throw UsageError("--protect-password takes local or state");
        }
        options.protectPassword = value == "local" ? "LocalPassword" : "StatePassword";
      } else {
        options.server = std::move(value);
      }
    } else if (const auto flag = std::ranges::find(kFlags, argument, &Flag::name);
               flag != std::ranges::end(kFlags)) {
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
  if (options.protectPassword &&
      (options.installationType != engine::InstallationType::None || options.uf || !options.server.empty())) {
    throw UsageError("--protect-password runs nothing: give it without --local, --estadual, --uf, --server");
  }
  return options;
}

std::string usageText() {
  return "usage: raduzizokru-cli [--local | --estadual --uf UF --server ADDR] [--progress] [--verbose]\n"
         "       raduzizokru-cli --protect-password local|state\n"
         "       raduzizokru-cli --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Brings the KRU product database to version 3.4, as the RaduzizoKRU window does.\n"
         "\n"
         "  --local          local installation: the product and PEL Firebird databases\n"
         "  --estadual       state-level installation: the state's PostgreSQL database\n"
         "  --uf UF          the state: \"SP - 11\" or \"sp\" (case does not matter); \"\" for database pop\n"
         "  --server ADDR    the server address, as the window's server field\n"
         "  --progress       progress of each pass on stderr also when stderr is no terminal\n"
         "  --verbose        after a failed connect, the client library's reason on stderr; after a\n"
         "                   connect, the SSL mode in force and whether the link is encrypted\n"
         "  --protect-password local|state\n"
         "                   reads a password from the console without echo (or a line of stdin)\n"
         "                   and writes it into RaduzizoKRU.ini beside the executable as LocalPassword\n"
         "                   or StatePassword: on Windows sealed for this machine, on Linux in a file\n"
         "                   only its owner may read\n"
         "  --help           this text\n"
         "  --version        the version\n"
         "\n"
         "Scripts are read from the directory of this executable; the failure logs log.txt, logO.txt and\n"
         "logPEL.txt are written to the current directory. The passwords come from KRU_LOCAL_PASSWORD and\n"
         "KRU_STATE_PASSWORD, else from RaduzizoKRU.ini beside the executable; never from the command line.\n"
         "\n"
         "Messages go to stdout, one per line; an error that ends the run goes to stderr.\n"
         "Exit status: 0 stamped or already 3.4, 1 finished without stamping, 2 refused (choices or\n"
         "connection), 3 an error ended the run, 64 usage error.\n";
}

}  // namespace cli
