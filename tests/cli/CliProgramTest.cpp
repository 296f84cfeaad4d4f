// raduzizokru-cli started as a program, for what needs no server: usage, help and version, the choices
// that refuse a run, standard output that cannot be written, and on Windows a run that finds no usable
// client DLL. Messages end in kLineEnd (CR LF on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "tests/cli/CliProcess.h"

namespace {

namespace fs = std::filesystem;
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
  const fs::path work = fs::temp_directory_path() / ("cli-choices-" + std::to_string(std::random_device()()));
  fs::create_directories(work);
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
  const fs::path work = fs::temp_directory_path() / ("cli-targets-" + std::to_string(std::random_device()()));
  fs::create_directories(work);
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
      // A run ended by its first message (no installation type chosen), shown as the error box's text.
      {{}, reason + ".\n"},
  };
  for (const Case& c : cases) {
    const clitest::ProcessResult r = clitest::runProcess(RADUZIZO_CLI_PATH, c.arguments, temporaryDirectory(),
                                                         {}, false, clitest::kFullDevice);
    EXPECT_EQ(r.status, 3) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
