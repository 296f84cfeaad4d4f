/*
 * Runs fbtracemgr as a child process against the local server and turns what it prints into the
 * list of statement texts the server prepared. The constructor writes a trace configuration,
 * starts the child with its output going to a temporary file, and returns once a session ID
 * appears there. preparedUntil() rereads that file until a given closing statement shows up, so
 * callers run such a statement last. The destructor stops the child before it removes both files.
 */
#include "tests/db/FirebirdTrace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/TestPasswords.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace fbtest {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// mkstemp puts the unique name into path in place and creates the file; only the name is needed,
// so the descriptor is closed.
std::string temporaryFile(const std::string& stem) {
  std::string path = "/tmp/" + stem + "XXXXXX";
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    throw std::runtime_error("cannot create " + path);
  }
  close(descriptor);
  return path;
}

// True when a line of blanks, digits and " ms" (the time a prepare took, right-aligned) starts after the
// line break at `at`.
bool timeLineAt(const std::string& output, std::string::size_type at) {
  if (output.compare(at, 2, "\n ") != 0) {
    return false;
  }
  // For "\n     22 ms\n" at 0, next goes from 6 to 8, where " ms\n" must follow.
  auto next = output.find_first_not_of(' ', at + 1);
  const auto firstDigit = next;
  while (next < output.size() && std::isdigit(static_cast<unsigned char>(output[next]))) {
    ++next;
  }
  return next != std::string::npos && next > firstDigit && output.compare(next, 4, " ms\n") == 0;
}

// A PREPARE_STATEMENT event: header lines, a line of dashes, the statement text, a line break and the
// time the prepare took ("      3 ms", "     22 ms").
std::vector<std::string> preparedTexts(const std::string& output) {
  const std::string header = " PREPARE_STATEMENT\n";
  const std::string dashes = "\n" + std::string(79, '-') + "\n";
  std::vector<std::string> texts;
  for (auto at = output.find(header); at != std::string::npos; at = output.find(header, at + 1)) {
    const auto dashesAt = output.find(dashes, at);
    if (dashesAt == std::string::npos) {
      break;
    }
    const auto from = dashesAt + dashes.size();
    // A statement may hold line breaks itself, so only one followed by a time line ends it. In
    // "commit\r\n\n      3 ms\n" the first \n is passed over and the second ends the text, which
    // keeps its CR LF. An event still without its time line adds nothing.
    for (auto end = output.find('\n', from); end != std::string::npos; end = output.find('\n', end + 1)) {
      if (timeLineAt(output, end)) {
        texts.push_back(output.substr(from, end - from));
        break;
      }
    }
  }
  return texts;
}

}  // namespace

FirebirdTrace::FirebirdTrace(const std::string& marker)
    : configPath_(temporaryFile("fbtrace-conf-")), outputPath_(temporaryFile("fbtrace-out-")) {
  // The temporary stream closes at the end of this statement, so the configuration is complete on
  // disk before the child starts.
  std::ofstream(configPath_) << "database\n{\n  enabled = true\n  include_filter = %(" << marker
                             << ")%\n  log_statement_prepare = true\n  time_threshold = 0\n"
                                "  max_sql_length = 65535\n}\n";
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  environment.push_back("ISC_USER=SYSDBA");
  environment.push_back("ISC_PASSWORD=" + testsupport::localPassword());
  std::vector<char*> envp;
  // Pointers are taken only after the last push_back: a growing vector moves its strings, and a
  // short string's characters move with it.
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  std::string name = "raduzizo-" + marker;
  std::vector<std::string> arguments{
      "fbtracemgr", "-se", "127.0.0.1:service_mgr", "-start", "-name", name, "-config", configPath_};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath_.c_str(), O_WRONLY | O_TRUNC, 0);
  // Must follow the open above, so that error messages land in the same file and in the exception
  // text below.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawnp(&process_, "fbtracemgr", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    process_ = -1;
    throw std::runtime_error("cannot start fbtracemgr");
  }
  // Statements prepared before the session runs would be missing from the trace.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (output().find("Trace session ID") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the trace session did not start: " + output());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FirebirdTrace::~FirebirdTrace() {
  if (process_ > 0) {
    kill(process_, SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(process_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(process_, SIGKILL);
        // Reaps the killed child, so that no zombie remains.
        waitpid(process_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::remove(configPath_.c_str());
  std::remove(outputPath_.c_str());
}

std::vector<std::string> FirebirdTrace::preparedUntil(const std::string& last) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    // The file is parsed anew on each pass, because the trace arrives some time after the
    // statements ran.
    std::vector<std::string> texts = preparedTexts(output());
    for (const std::string& text : texts) {
      if (text.find(last) != std::string::npos) {
        return texts;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the trace did not record " + last);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string FirebirdTrace::output() const {
  std::ifstream file(outputPath_, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace fbtest
