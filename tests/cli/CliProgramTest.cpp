// raduzizokru-cli started as a program, for what needs no server: usage, help and version, the choices
// that refuse a run, standard output that cannot be written, and on Windows a run that finds no usable
// client DLL. Messages end in kLineEnd (CR LF on Windows).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "tests/cli/CliProcess.h"

namespace {

namespace fs = std::filesystem;

// A new empty folder of its own under the system's temporary folder; the test removes it.
fs::path scratchFolder(const std::string& prefix) {
  const fs::path folder = fs::temp_directory_path() / (prefix + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  return folder;
}
using clitest::kLineEnd;
using clitest::withLineEnds;

std::string temporaryDirectory() {
  return fs::temp_directory_path().string();
}

TEST(CommandLineProgram, UsageErrorHelpAndVersion) {
  const std::string dir = temporaryDirectory();
  clitest::ProcessResult r = clitest::runProcess(RADUZIZO_CLI_PATH, {"--bogus"}, dir, {});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, withLineEnds("raduzizokru-cli: unknown option --bogus\n" + cli::usageText()));

  for (const char* help : {"--help", "-h", "/?"}) {
    r = clitest::runProcess(RADUZIZO_CLI_PATH, {"--local", help}, dir, {});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, withLineEnds(cli::helpText())) << help;
    EXPECT_EQ(r.err, "") << help;
  }

  r = clitest::runProcess(RADUZIZO_CLI_PATH, {"--version"}, dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("raduzizokru-cli 3.4.")) << r.out;
  EXPECT_TRUE(r.out.ends_with(std::string(")") + kLineEnd)) << r.out;

  r = clitest::runProcess(RADUZIZO_CLI_PATH, {"--password=x"}, dir, {});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.err, withLineEnds("raduzizokru-cli: unknown option --password\n" + cli::usageText()));
}

TEST(CommandLineProgram, ChoicesThatAreMissingRefuseTheRunBeforeAnyConnect) {
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{}, "Favor selecionar o tipo de Instalacao!"},
      {{"--uf", "sp", "--server", "127.0.0.1"}, "Favor selecionar o tipo de Instalacao!"},
      {{"--estadual", "--server", "127.0.0.1"}, "Favor informar todos os dados da configuracao Estadual!"},
      {{"--estadual", "--uf", "XX - 99", "--server", "127.0.0.1"},
       "Favor informar todos os dados da configuracao Estadual!"},
      {{"--estadual", "--uf", "sp"}, "Favor informar todos os dados da configuracao Estadual!"},
  };
  // The logs would go to the current folder: none is created or emptied.
  const fs::path work = scratchFolder("cli-choices-");
  for (const auto& c : cases) {
    const clitest::ProcessResult r = clitest::runProcess(RADUZIZO_CLI_PATH, c.arguments, work.string(), {});
    EXPECT_EQ(r.status, 2) << c.out;
    EXPECT_EQ(r.out, c.out + kLineEnd);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(work));
  fs::remove_all(work);
}

// A bad line anywhere in a targets file refuses the whole command before any target connects: no
// target's messages, no log folder, no summary.
TEST(CommandLineProgram, MalformedTargetsFileIsRefusedBeforeAnyConnect) {
  const fs::path work = scratchFolder("cli-targets-");
  { std::ofstream(work / "targets.txt", std::ios::binary) << "sp;127.0.0.1\r\n# next\r\nrj 127.0.0.1\r\n"; }
  const clitest::ProcessResult r = clitest::runProcess(
      RADUZIZO_CLI_PATH, {"--targets", "targets.txt", "--check"}, clitest::utf8(work), {});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            withLineEnds("raduzizokru-cli: targets.txt line 3: no ';' between the state and the server\n"));
  fs::remove(work / "targets.txt");
  EXPECT_TRUE(fs::is_empty(work));
  fs::remove_all(work);
}

// A targets file that holds no target (empty, truncated, only comments) is no command that succeeded;
// beside other targets it adds none.
TEST(CommandLineProgram, TargetsFileWithoutATargetIsAUsageError) {
  const fs::path work = scratchFolder("cli-no-target-");
  for (const char* text : {"", "\r\n", "# sp;127.0.0.1\r\n\r\n  # rj;127.0.0.1\r\n"}) {
    { std::ofstream(work / "targets.txt", std::ios::binary) << text; }
    for (const char* mode : {"--check", "--rehearse"}) {
      const clitest::ProcessResult r =
          clitest::runProcess(RADUZIZO_CLI_PATH, {"--targets", "targets.txt", mode}, clitest::utf8(work), {});
      EXPECT_EQ(r.status, 64) << mode << " " << text;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, withLineEnds("raduzizokru-cli: targets.txt: the file holds no target\n"));
    }
  }
  fs::remove(work / "targets.txt");
  EXPECT_TRUE(fs::is_empty(work));
  fs::remove_all(work);
}

TEST(CommandLineProgram, StandardOutputThatCannotBeWrittenFailsTheProgram) {
  if (clitest::kFullDevice == nullptr) {
    GTEST_SKIP() << "this system has no device that is always full";
  }
  const std::string reason = "cannot write to standard output: No space left on device";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, "raduzizokru-cli: " + reason + "\n"},
      {{"--version"}, "raduzizokru-cli: " + reason + "\n"},
      // A run whose message cannot be shown goes on to its end (here: refused for want of an
      // installation type), then says why nothing was shown.
      {{},
       "raduzizokru-cli: " + reason +
           "; the run went on to its end (refused) without showing its messages\n"},
  };
  for (const Case& c : cases) {
    const clitest::ProcessResult r = clitest::runProcess(RADUZIZO_CLI_PATH, c.arguments, temporaryDirectory(),
                                                         {}, false, clitest::kFullDevice);
    EXPECT_EQ(r.status, 3) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

#ifndef _WIN32
// The program with a terminal of its own as its console (stdin, stdout, stderr), in a folder of its own
// beside which it writes its ini. Each input is typed once the terminal shows one more prompt (": ").
struct TerminalRun {
  int status = -1;
  std::string shown;
  bool echoAfter = false;  // whether the terminal echoes once the program has gone
};

TerminalRun runOnTerminal(const fs::path& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& inputs) {
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  std::size_t typed = 0;
  const auto prompts = [&] {
    std::size_t n = 0;
    for (std::size_t at = run.shown.find(": "); at != std::string::npos; at = run.shown.find(": ", at + 2)) {
      ++n;
    }
    return n;
  };
  // Each input is typed once its prompt is shown and the program has switched the echo off, which it
  // does before the prompt: nothing typed is thrown away with what was pending then.
  const auto readingWithoutEcho = [&] {
    termios now{};
    return ::tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO) == 0;
  };
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, -1) < 0) {
      ADD_FAILURE() << "poll failed";
      break;
    }
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) {
      break;  // the program has gone
    }
    run.shown.append(buffer, static_cast<std::size_t>(n));
    if (typed < inputs.size() && prompts() > typed && readingWithoutEcho()) {
      EXPECT_EQ(::write(master, inputs[typed].data(), inputs[typed].size()),
                static_cast<ssize_t>(inputs[typed].size()));
      ++typed;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termios settings{};
  run.echoAfter = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  ::close(master);
  return run;
}

// --jobs whose threads the system cannot give (here: thread stacks of 1 GB each in 1.5 GB of address
// space) runs nothing and says why, instead of aborting.
TEST(CommandLineProgram, JobsThatCannotStartTheirThreadsRunNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in the limited address space";
#endif
  const fs::path work = scratchFolder("cli-jobs-");
  const clitest::ProcessResult r = clitest::runProcess(
      "/bin/bash",
      {"-c", "ulimit -s 1000000 && ulimit -v 1500000 && exec \"$0\" \"$@\"", RADUZIZO_CLI_PATH, "--uf", "sp",
       "--uf", "ms", "--uf", "mg", "--server", "/nonexistent", "--jobs", "3"},
      clitest::utf8(work), {});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.err.starts_with("raduzizokru-cli: cannot start 3 threads for --jobs 3 (")) << r.err;
  EXPECT_TRUE(r.err.ends_with("); no target was run\n")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_empty(work));
  fs::remove_all(work);
}

// On a console the password is typed twice, unseen, and the two must agree; Ctrl-C while it is typed
// ends the program with the terminal's echo back on.
TEST(CommandLineProgram, ProtectPasswordOnAConsoleAsksTwiceAndGivesTheEchoBack) {
  const fs::path folder = scratchFolder("cli-console-");
  const fs::path program = folder / fs::path(RADUZIZO_CLI_PATH).filename();
  fs::copy_file(RADUZIZO_CLI_PATH, program);
  const fs::path ini = folder / "RaduzizoKRU.ini";

  TerminalRun r = runOnTerminal(program, {"--protect-password", "state"}, {"secret\n", "Secret\n"});
  EXPECT_EQ(r.status, 2) << r.shown;
  EXPECT_NE(r.shown.find("StatePassword again: "), std::string::npos) << r.shown;
  EXPECT_NE(r.shown.find("raduzizokru-cli: the two passwords typed differ; RaduzizoKRU.ini is unchanged"),
            std::string::npos)
      << r.shown;
  EXPECT_EQ(r.shown.find("ecret"), std::string::npos) << "no echo: " << r.shown;
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_TRUE(r.echoAfter);

  r = runOnTerminal(program, {"--protect-password", "state"}, {"\x03"});
  EXPECT_EQ(r.status, 128 + SIGINT) << r.shown;
  EXPECT_TRUE(r.echoAfter) << "Ctrl-C at the prompt leaves the terminal without echo";
  EXPECT_FALSE(fs::exists(ini));

  r = runOnTerminal(program, {"--protect-password", "state"}, {"secret\n", "secret\n"});
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_TRUE(r.echoAfter);
  std::ifstream in(ini, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Settings]\nStatePassword=secret\n");
  fs::remove_all(folder);
}
#endif

}  // namespace
