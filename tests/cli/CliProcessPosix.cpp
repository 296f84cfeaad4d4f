/*
 * Starts a program with fork and execve, gathers its stdout and stderr through pipes or a pseudo
 * terminal, and returns them with its exit status. Both public functions go through run; only
 * runProcessKilledWhen hands it a question that can get the program killed. Descriptors, arguments
 * and environment are prepared before the fork. Afterwards the parent reads until the streams have
 * ended and only then waits for the process.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace clitest {

namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    // The value -1 marks an empty owner, so a second reset and the destructor close nothing.
    fd_ = -1;
  }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The prefixes are dropped from the inherited variables only, so `extra` can still set a KRU_ or
// PG variable.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with("KRU_") && !text.starts_with("PG")) {
      result.emplace_back(text);
    }
  }
  for (const auto& [name, value] : extra) {
    result.push_back(name + "=" + value);
  }
  return result;
}

void makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  readEnd.adopt(fds[0]);
  writeEnd.adopt(fds[1]);
}

constexpr std::chrono::milliseconds kAskEvery{20};

ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory, const std::map<std::string, std::string>& environment,
                  bool stderrOnTerminal, const std::optional<std::string>& stdoutFile,
                  const std::optional<std::string>& stdinFile, const std::function<bool()>* killWhen) {
  Fd outRead, outWrite, errRead, errWrite;
  if (stdoutFile) {
    outWrite.adopt(::open(stdoutFile->c_str(), O_WRONLY | O_CLOEXEC));
    if (outWrite.get() < 0) {
      fail("open " + *stdoutFile);
    }
  } else {
    makePipe(outRead, outWrite);
  }
  if (stderrOnTerminal) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      fail("openpty");
    }
    errRead.adopt(master);
    errWrite.adopt(slave);
  } else {
    makePipe(errRead, errWrite);
  }

  // envp and argv will point into the strings of env and args, so neither vector may change once
  // its pointers are taken. All of this allocates and so comes before the fork: in a threaded
  // process the child may call only async-signal-safe functions until execve.
  std::vector<std::string> env = childEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    fail("fork");
  }
  if (pid == 0) {
    const int input = ::open(stdinFile ? stdinFile->c_str() : "/dev/null", O_RDONLY);
    // dup2 gives copies without the close-on-exec flag, so 0, 1 and 2 outlive execve. Status 126
    // means this preparation failed, 127 that execve could not start the program; the caller sees
    // both as ordinary exit statuses.
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outWrite.get(), 1) < 0 || ::dup2(errWrite.get(), 2) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // While the parent held a write end, the read loop would never see the end of that stream.
  outWrite.reset();
  errWrite.reset();

  ProcessResult result;
  // With stdoutFile, outRead is still -1; poll skips negative descriptors, and only stderr counts
  // as open.
  pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = stdoutFile ? 1 : 2;
  bool killed = false;
  std::exception_ptr askError;
  auto asked = std::chrono::steady_clock::now();
  // Output wakes the loop too, so the elapsed time is checked here; otherwise a chatty program
  // would cause a question at each read.
  const auto askAndKill = [&] {
    if (killWhen == nullptr || killed || std::chrono::steady_clock::now() - asked < kAskEvery) {
      return;
    }
    try {
      killed = (*killWhen)();
    } catch (...) {
      askError = std::current_exception();
      killed = true;
    }
    asked = std::chrono::steady_clock::now();
    if (killed) {
      ::kill(pid, SIGKILL);
    }
  };
  while (open > 0) {
    askAndKill();
    // With nothing left to ask, poll may wait without limit, because the end of the streams wakes
    // it.
    const int timeout = killWhen != nullptr && !killed ? static_cast<int>(kAskEvery.count()) : -1;
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of a pipe, or EIO once the last holder of the terminal's other side has gone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      fail("waitpid");
    }
  }
  // Rethrown only after waitpid, so the killed child does not stay behind as a zombie.
  if (askError) {
    std::rethrow_exception(askError);
  }
  result.processId = static_cast<unsigned long>(pid);
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137, which is
  // kKilledStatus.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

const char* const kLineEnd = "\n";
const char* const kFullDevice = "/dev/full";
const bool kTerminalOnStderr = true;

std::string withLineEnds(const std::string& text) {
  return text;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::map<std::string, std::string>& environment,
                         bool stderrOnTerminal, const std::optional<std::string>& stdoutFile,
                         const std::optional<std::string>& stdinFile) {
  return run(program, arguments, directory, environment, stderrOnTerminal, stdoutFile, stdinFile, nullptr);
}

ProcessResult runProcessKilledWhen(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& directory,
                                   const std::map<std::string, std::string>& environment,
                                   const std::function<bool()>& killWhen) {
  return run(program, arguments, directory, environment, false, std::nullopt, std::nullopt, &killWhen);
}

}  // namespace clitest
