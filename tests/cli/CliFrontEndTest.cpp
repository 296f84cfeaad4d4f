#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/StateChoice.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "tests/cli/CliProcess.h"

namespace {

TEST(StateChoice, UfMatchesAnEntryByTextOrFirstTwoLettersIgnoringCase) {
  struct Case {
    std::optional<std::string> uf;
    int index;
    std::string text;
  };
  const Case cases[] = {
      {"SP - 11", 25, "SP - 11"},
      {"sp - 11", 25, "SP - 11"},
      {"sp", 25, "SP - 11"},
      {"Sp", 25, "SP - 11"},
      {"AC", 0, "AC - 68"},
      {"to - 63", 26, "TO - 63"},
      {"rn", 19, "RN - 84"},
      {"", 27, ""},
      {"s", -1, "s"},
      {"SP ", -1, "SP "},
      {"SP - 1", -1, "SP - 1"},
      {"SP - 12", -1, "SP - 12"},
      {"XX", -1, "XX"},
      {std::nullopt, -1, ""},
  };
  for (const Case& c : cases) {
    const cli::StateChoice choice = cli::chooseState(c.uf);
    EXPECT_EQ(choice.index, c.index) << c.uf.value_or("(no --uf)");
    EXPECT_EQ(choice.text, c.text) << c.uf.value_or("(no --uf)");
  }
}

TEST(CommandLine, OptionsStandForTheWindowsInputs) {
  cli::Options o = cli::parseCommandLine({"--estadual", "--uf", "sp", "--server=127.0.0.1", "--verbose"});
  EXPECT_EQ(o.installationType, engine::InstallationType::Estadual);
  EXPECT_EQ(o.uf, "sp");
  EXPECT_EQ(o.server, "127.0.0.1");
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.progress);

  o = cli::parseCommandLine({"--local", "--progress", "--uf=", "--server", "  "});
  EXPECT_EQ(o.installationType, engine::InstallationType::Local);
  EXPECT_EQ(o.uf, "");
  EXPECT_EQ(o.server, "  ");
  EXPECT_TRUE(o.progress);

  o = cli::parseCommandLine({});
  EXPECT_EQ(o.installationType, engine::InstallationType::None);
  EXPECT_FALSE(o.uf.has_value());
  EXPECT_EQ(o.server, "");
}

TEST(CommandLine, UsageErrorsNameTheirCause) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--uf"}, "option --uf needs a value"},
      {{"--local", "--server"}, "option --server needs a value"},
      {{"--password", "x"}, "unknown option --password"},
      {{"--password=x"}, "unknown option --password"},
      {{"--nosuch=1"}, "unknown option --nosuch"},
      {{"--local", "--password="}, "unknown option --password"},
      {{"-l"}, "unknown option -l"},
      {{"local"}, "unexpected argument local"},
      {{"--local=yes"}, "option --local takes no value"},
      {{"--local=1"}, "option --local takes no value"},
      {{"--verbose="}, "option --verbose takes no value"},
      {{"--help=x"}, "option --help takes no value"},
      {{"--local", "--estadual"}, "--local and --estadual exclude each other (--estadual)"},
  };
  for (const Case& c : cases) {
    try {
      cli::parseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// What a TerminalProgress wrote, read back from a temporary file.
class ProgressOutput {
 public:
  ProgressOutput() : file_(std::tmpfile()) {}
  ~ProgressOutput() { std::fclose(file_); }
  ProgressOutput(const ProgressOutput&) = delete;
  ProgressOutput& operator=(const ProgressOutput&) = delete;
  std::FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string result;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      result += static_cast<char>(c);
    }
    return result;
  }

 private:
  std::FILE* file_;
};

void runTwoPasses(cli::TerminalProgress& progress) {
  progress.passStarted(1, "/opt/kru/insert_KRU.sql", "log.txt");
  progress.statementDone(false);
  progress.statementDone(true);
  progress.statementDone(false);
  progress.passFinished();
  progress.passStarted(2, "/opt/kru/insert_option_KRU.sql", "logO.txt");
  progress.passFinished();
  progress.finish();
}

TEST(TerminalProgress, SummarisesEachPassAfterItsUpdatingLine) {
  ProgressOutput err;
  cli::TerminalProgress progress(err.file(), true, true, false, {});
  runTwoPasses(progress);
  const std::string text = err.text();
  EXPECT_NE(text.find("pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, 0.0 s"), text.npos)
      << text;
  EXPECT_NE(text.find("\r\033[Kpass 1 product inserts: 3 statements run, 1 failed, log log.txt\n"), text.npos)
      << text;
  EXPECT_NE(text.find("pass 2 product options: 0 statements run, 0 failed, log logO.txt\n"), text.npos)
      << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(TerminalProgress, WritesNothingWhenSwitchedOff) {
  ProgressOutput err;
  cli::TerminalProgress progress(err.file(), false, false, false, {});
  runTwoPasses(progress);
  progress.connectFailed("refused");
  progress.finish();
  EXPECT_EQ(err.text(), "");
}

TEST(TerminalProgress, MessagesNeverLandInsideTheProgressLine) {
  // Messages and progress share one terminal when neither stream is redirected. The engine's order for a
  // failing statement: its message, then the statement reported done.
  ProgressOutput terminal;
  cli::TerminalProgress progress(terminal.file(), true, false, false, {});
  cli::TerminalFrontEnd frontEnd(engine::InstallationType::Local, {}, "", terminal.file(), progress);
  progress.passStarted(1, "/x/insert_KRU.sql", "log.txt");
  frontEnd.showMessage("Ocorreu um erro ao incluir registro: boom");
  progress.statementDone(true);
  progress.passFinished();
  progress.finish();

  const std::string before = "pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, 0.0 s";
  const std::string after = "pass 1 product inserts (insert_KRU.sql): 1 statements, 1 failed, 0.0 s";
  const auto cleared = [](const std::string& line) { return "\r" + std::string(line.size(), ' ') + "\r"; };
  EXPECT_EQ(terminal.text(), before + cleared(before) + "Ocorreu um erro ao incluir registro: boom\n" +
                                 after + cleared(after) +
                                 "pass 1 product inserts: 1 statements run, 1 failed, log log.txt\n");
}

TEST(TerminalProgress, PassThatAnErrorEndsAfterAMessageKeepsItsLine) {
  ProgressOutput terminal;
  cli::TerminalProgress progress(terminal.file(), true, true, false, {});
  cli::TerminalFrontEnd frontEnd(engine::InstallationType::Local, {}, "", terminal.file(), progress);
  progress.passStarted(1, "/x/insert_KRU.sql", "log.txt");
  frontEnd.showMessage("Ocorreu um erro ao incluir registro: boom");
  progress.finish();

  const std::string line = "pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, 0.0 s";
  EXPECT_EQ(terminal.text(), line + "\r\033[KOcorreu um erro ao incluir registro: boom\n" + line + "\n");
}

TEST(TerminalProgress, VerboseConnectReasonFollowsTheMessageUnchangedUnlessItHoldsAPassword) {
  const std::string withheld =
      "raduzizokru-cli: connect failed; the client library's reason is not shown, as it contains a "
      "password\n";
  struct Case {
    std::vector<std::string> passwords;
    std::string reason;
    std::string err;
  };
  const Case cases[] = {
      {{"s3cret", "pg pw"},
       "FATAL:  password authentication failed for user \"kruweb\"\n",
       "raduzizokru-cli: connect failed: FATAL:  password authentication failed for user \"kruweb\"\n"},
      {{"", ""},
       "SQL Error:  Your user name and password are not defined. ",
       "raduzizokru-cli: connect failed: SQL Error:  Your user name and password are not defined. \n"},
      {{"s3cret", "o"}, "SQL Error: connection to server failed", withheld},
      {{"o", "s3cret"}, "SQL Error: connection to server failed", withheld},
      {{"pg pw", ""}, "no pg pw here", withheld},
      {{"kruweb"}, "FATAL:  password authentication failed for user \"kruweb\"\n", withheld},
  };
  for (const Case& c : cases) {
    ProgressOutput out;
    ProgressOutput err;
    cli::TerminalProgress progress(err.file(), false, false, true, c.passwords);
    cli::TerminalFrontEnd frontEnd(engine::InstallationType::Local, {}, "", out.file(), progress);
    progress.connectFailed(c.reason);
    EXPECT_EQ(err.text(), "") << "the reason follows the operator's message";
    frontEnd.showMessage("Erro ao conectar com o banco de dados");
    progress.finish();
    EXPECT_EQ(out.text(), "Erro ao conectar com o banco de dados\n");
    EXPECT_EQ(err.text(), c.err) << c.reason;
  }
}

TEST(TerminalProgress, ConnectReasonOnlyWithVerbose) {
  ProgressOutput err;
  cli::TerminalProgress progress(err.file(), true, true, false, {});
  progress.connectFailed("refused");
  progress.finish();
  EXPECT_EQ(err.text(), "");
}

}  // namespace
