/*
 * Checks the parts of the terminal program that face the operator, without a database: the choice
 * of state, the command line, the progress line, the JSON report and the retry file. The progress
 * tests make the calls a pass makes (pass started, one call per statement, pass finished, finish)
 * and compare the text left in a captured stream. Where elapsed time matters it comes from a clock
 * the test moves by hand, so the expected text is exact. The retry-file tests also feed the
 * written text back to the targets parser, since the two must agree on the format.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/RetryFile.h"
#include "cli/RunReport.h"
#include "cli/TerminalFrontEnd.h"
#include "cli/TerminalProgress.h"
#include "engine/PassPlan.h"
#include "runs/StateChoice.h"
#include "tests/cli/CapturedOutput.h"
#include "tests/cli/CliProcess.h"

namespace {

// An entry is found by its whole text or by exactly its two letters; anything between, such as "SP
// " or "SP - 1", finds none. Index -1 means no entry, and the text then stays as typed. An empty
// value is an entry of its own, 27, unlike an option that was not given, which yields -1.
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
    const runs::StateChoice choice = runs::chooseState(c.uf);
    EXPECT_EQ(choice.index, c.index) << c.uf.value_or("(no --uf)");
    EXPECT_EQ(choice.text, c.text) << c.uf.value_or("(no --uf)");
  }
}

TEST(CommandLine, OptionsStandForTheWindowsInputs) {
  // Values are taken both as the next argument and after an equals sign.
  cli::Options o = cli::parseCommandLine({"--estadual", "--uf", "sp", "--server=127.0.0.1", "--verbose"});
  EXPECT_EQ(o.installationType, engine::InstallationType::Estadual);
  EXPECT_EQ(o.uf, "sp");
  EXPECT_EQ(o.server, "127.0.0.1");
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.progress);

  // "--uf=" gives an empty value that is present, which chooseState tells apart from no --uf at
  // all. The blanks given to --server are kept: the parser does not trim.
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
  // An unknown option is named without its value, so "--password=x" does not repeat the x. A
  // switch refuses even an empty value ("--verbose="), and an argument that starts with a slash is
  // a plain argument, not an option.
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
      {{"/h"}, "unexpected argument /h"},
      {{"/?x"}, "unexpected argument /?x"},
      {{"--local", "--estadual"}, "--local and --estadual exclude each other (--estadual)"},
      {{"--uf", "sp", "--uf", "ms", "--canary", "0"},
       "--canary needs a number of targets of 1 or more, not \"0\""},
      {{"--uf", "sp", "--uf", "ms", "--canary", "x"},
       "--canary needs a number of targets of 1 or more, not \"x\""},
      {{"--local", "--canary", "1"},
       "--canary needs several targets (--uf more than once, --all-states or --targets)"},
      {{"--local", "--retry-file", "r.txt"},
       "--retry-file lists state-level targets: --local does not go with it"},
      {{"--protect-password", "local", "--report", "r.json"},
       "--protect-password runs nothing: give it without --local, --estadual, --uf, --server, --all-states, "
       "--targets, --check, --rehearse, --report, --retry-file, --canary"},
  };
  for (const Case& c : cases) {
    try {
      cli::parseCommandLine(c.arguments);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as a whole.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// What a TerminalProgress wrote.
using ProgressOutput = clitest::CapturedOutput;

// The time a TerminalProgress reads, moved only by the test.
struct TestClock {
  // The lambda below holds a pointer to this object, so a TestClock must outlive the
  // TerminalProgress that reads it and must not be moved meanwhile. The tests declare it first for
  // that reason.
  cli::TerminalProgress::Clock::time_point at{};
  std::function<cli::TerminalProgress::Clock::time_point()> source() {
    return [this] { return at; };
  }
};

// The first pass counts three statements with one failure; the second has none, which shows that
// the counters start again from zero with each pass.
void runTwoPasses(cli::TerminalProgress& progress) {
  progress.passStarted(
      {1, "/opt/kru/insert_KRU.sql", "log.txt", engine::PassQuery::Product, engine::FailurePolicy::Counted});
  progress.statementDone(false);
  progress.statementDone(true);
  progress.statementDone(false);
  progress.passFinished();
  progress.passStarted({2, "/opt/kru/insert_option_KRU.sql", "logO.txt", engine::PassQuery::Product,
                        engine::FailurePolicy::LogOnly});
  progress.passFinished();
  progress.finish();
}

TEST(TerminalProgress, SummarisesEachPassAfterItsUpdatingLine) {
  ProgressOutput err;
  TestClock clock;
  // The three flags, as the cases here show: draw the progress line, clear it with the terminal's
  // erase sequence rather than with blanks, and give the reason of a failed connect.
  cli::TerminalProgress progress(err.file(), true, true, false, {}, clock.source());
  runTwoPasses(progress);
  const std::string text = err.text();
  // The clock stands still, so the line is not drawn again while the statements run; the three of
  // them appear only in the closing summary.
  EXPECT_NE(text.find("pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, 0.0 s"), text.npos)
      << text;
  EXPECT_NE(text.find("\r\033[Kpass 1 product inserts: 3 statements run, 1 failed, log log.txt\n"), text.npos)
      << text;
  EXPECT_NE(text.find("pass 2 product options: 0 statements run, 0 failed, log logO.txt\n"), text.npos)
      << text;
  EXPECT_EQ(text.back(), '\n');
}

// The line shows the time since its pass began, cut to tenths of a second, and is drawn again for a
// statement only once a tenth of a second has gone since it was drawn last.
TEST(TerminalProgress, RedrawsTheLineEveryTenthOfASecondWithTheTimeSinceThePassBegan) {
  using std::chrono::milliseconds;
  ProgressOutput err;
  TestClock clock;
  // The clock does not start at zero, so a line that showed the clock's own value instead of the
  // time since the pass began would read 5.0 s.
  clock.at += milliseconds(5000);
  cli::TerminalProgress progress(err.file(), true, true, false, {}, clock.source());
  progress.passStarted(
      {1, "/opt/kru/insert_KRU.sql", "log.txt", engine::PassQuery::Product, engine::FailurePolicy::Counted});
  // 99 ms after the first drawing: the statement is counted but not shown.
  clock.at += milliseconds(99);
  progress.statementDone(false);
  // Exactly 100 ms is enough: the line now shows both statements and 0.1 s.
  clock.at += milliseconds(1);
  progress.statementDone(false);
  // 1249 ms into the pass, shown as 1.2 s.
  clock.at += milliseconds(1149);
  progress.statementDone(true);
  // 1299 ms, only 50 ms after the last drawing. The skipped statement draws nothing and is not
  // counted either: the next line says 4, the number of statementDone calls.
  clock.at += milliseconds(50);
  progress.statementSkipped();
  // 1349 ms, again a full 100 ms after the last drawing, shown as 1.3 s.
  clock.at += milliseconds(50);
  progress.statementDone(false);
  progress.passFinished();

  const std::string line = "pass 1 product inserts (insert_KRU.sql): ";
  EXPECT_EQ(err.text(), line + "0 statements, 0 failed, 0.0 s\r\033[K" + line +
                            "2 statements, 0 failed, 0.1 s\r\033[K" + line +
                            "3 statements, 1 failed, 1.2 s\r\033[K" + line +
                            "4 statements, 1 failed, 1.3 s\r\033[K" +
                            "pass 1 product inserts: 4 statements run, 1 failed, log log.txt\n");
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
  TestClock clock;
  cli::TerminalProgress progress(terminal.file(), true, false, false, {}, clock.source());
  cli::TerminalFrontEnd frontEnd(engine::InstallationType::Local, {}, "", terminal.file(), progress);
  progress.passStarted(
      {1, "/x/insert_KRU.sql", "log.txt", engine::PassQuery::Product, engine::FailurePolicy::Counted});
  // The message first clears the progress line, then takes a line of its own. The progress line is
  // not drawn again until the statement is reported done, and then at once, though no time has
  // passed on the clock.
  frontEnd.showMessage("Ocorreu um erro ao incluir registro: boom");
  progress.statementDone(true);
  progress.passFinished();
  progress.finish();

  const std::string before = "pass 1 product inserts (insert_KRU.sql): 0 statements, 0 failed, 0.0 s";
  const std::string after = "pass 1 product inserts (insert_KRU.sql): 1 statements, 1 failed, 0.0 s";
  // Without the erase sequence the line is overwritten by as many blanks as it has characters,
  // between two carriage returns. Fewer blanks would leave its tail behind the next text.
  const auto cleared = [](const std::string& line) { return "\r" + std::string(line.size(), ' ') + "\r"; };
  EXPECT_EQ(terminal.text(), before + cleared(before) + "Ocorreu um erro ao incluir registro: boom\n" +
                                 after + cleared(after) +
                                 "pass 1 product inserts: 1 statements run, 1 failed, log log.txt\n");
}

TEST(TerminalProgress, PassThatAnErrorEndsAfterAMessageKeepsItsLine) {
  ProgressOutput terminal;
  TestClock clock;
  cli::TerminalProgress progress(terminal.file(), true, true, false, {}, clock.source());
  cli::TerminalFrontEnd frontEnd(engine::InstallationType::Local, {}, "", terminal.file(), progress);
  progress.passStarted(
      {1, "/x/insert_KRU.sql", "log.txt", engine::PassQuery::Product, engine::FailurePolicy::Counted});
  frontEnd.showMessage("Ocorreu um erro ao incluir registro: boom");
  // No statement is reported done after the message, so finish() has to draw the cleared line
  // again and end it with a line break; otherwise the pass that failed would not be named.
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
  // An empty password is not searched for, as it is contained in any text and would withhold each
  // reason. The others are looked for anywhere, whatever their place in the list: "o" is found in
  // "connection", and "kruweb" withholds a reason that holds it as a user name. A reason that ends
  // in a line break gets no second one.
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
    // The reason is held back here and written only once showMessage has put out the operator's
    // message, so the order of these calls is part of what is tested.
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
  // The progress line is switched on but the reason is not, so the reason is dropped, not kept for
  // finish().
  progress.connectFailed("refused");
  progress.finish();
  EXPECT_EQ(err.text(), "");
}

// Bytes that are not UTF-8 (a Latin-1 script line, a server's Latin-1 message) reach the report as their
// Latin-1 reading: the document parses, and every text field is there.
TEST(RunReport, TextsThatAreNotUtf8AreReadAsLatin1) {
  cli::RunReport report;
  report.mode = runs::Mode::Run;
  report.version = "3.4";
  report.exitStatus = 1;
  report.started = cli::utcTimestamp();
  cli::TargetRecord target;
  target.name = "SP - 11";
  target.database = "pop11";
  // The byte 0xe7 stands alone and is no valid UTF-8; read as Latin-1 it is U+00E7, which UTF-8
  // writes as 0xc3 0xa7. The 0xe3 in the statement below becomes 0xc3 0xa3 in the same way.
  target.server = "db\xe7.example";
  target.exitStatus = 1;
  target.result.outcome = runs::TargetOutcome::NotStamped;
  target.result.passes.push_back({"/opt/kru/insert_KRU_p.sql",
                                  "pop11/log.txt",
                                  true,
                                  2,
                                  0,
                                  {{2, "insert into t values ('Jo\xe3o')", "SQL Error: x"}}});
  report.targets.push_back(target);

  // The parser throws on bytes that are not UTF-8, so a text left unconverted fails the test here.
  const nlohmann::json json = nlohmann::json::parse(cli::reportJson(report));

  const nlohmann::json& reported = json["targets"][0];
  EXPECT_EQ(reported["server"], "db\xc3\xa7.example");
  // The report gives the script's file name without its folder.
  EXPECT_EQ(reported["passes"][0]["script"], "insert_KRU_p.sql");
  EXPECT_EQ(reported["passes"][0]["failures"][0]["statement"], "insert into t values ('Jo\xc3\xa3o')");
  EXPECT_EQ(reported["outcome"], "not-stamped");
  // No error is null, while no message is an empty string.
  EXPECT_TRUE(reported["error"].is_null());
  EXPECT_EQ(reported["message"], "");
}

// Only targets that did not succeed, by the mode's measure; a check's "needs the update" succeeded.
TEST(RetryFile, ListsTheTargetsThatDidNotSucceed) {
  // The state is chosen from the typed text as for a real target, so "xx" leads to a target
  // without a state and "" to the empty entry.
  const auto record = [](const char* uf, const char* server, runs::TargetOutcome outcome, int status) {
    cli::TargetRecord r;
    r.target = {uf, runs::chooseState(std::string(uf)), server};
    r.name = runs::targetName(r.target);
    r.database = "pop";
    r.server = server;
    r.exitStatus = status;
    r.result.outcome = outcome;
    return r;
  };
  // Status 10 alone does not make a failure: the first target only needs the update, which in a
  // check is a success, and it must not be listed.
  const std::vector<cli::TargetRecord> targets{record("sp", "h1", runs::TargetOutcome::NeedsUpdate, 10),
                                               record("ms", "h2", runs::TargetOutcome::Refused, 2),
                                               record("xx", "h3", runs::TargetOutcome::Refused, 2),
                                               record("rj", "a;b", runs::TargetOutcome::CannotTell, 3),
                                               record("", " h4 ", runs::TargetOutcome::CannotTell, 3)};

  // Each listed target gets a comment with its outcome, then either its entry or the reason it has
  // none. The comment shows the address as given, " h4 ", while the entry holds it trimmed. "a;b"
  // cannot be an entry because the semicolon separates state and server.
  EXPECT_EQ(cli::retryFileText(targets, runs::Mode::Check),
            "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n"
            "# MS - 84 (pop on h2): refused, exit status 2\r\n\"MS - 84\";h2\r\n"
            "# xx (pop on h3): refused, exit status 2\r\n# not listed: no state of the list is \"xx\"\r\n"
            "# RJ - 21 (pop on a;b): cannot tell, exit status 3\r\n"
            "# not listed: the server address holds ';' or '\"'\r\n"
            "#  (pop on  h4 ): cannot tell, exit status 3\r\n\"\";h4\r\n");
  // Targets 1 and 4 are the ones with an entry. Read back they must give the same choices, the
  // quoted empty state returning as index 27.
  const std::vector<runs::Target> reread =
      runs::parseTargets(cli::retryFileText({targets[1], targets[4]}, runs::Mode::Check), "retry.txt");
  ASSERT_EQ(reread.size(), 2U);
  EXPECT_EQ(reread[0].state.text, "MS - 84");
  EXPECT_EQ(reread[1].state.index, 27);
  EXPECT_EQ(reread[1].server, "h4");
}

// A server address a targets file would read as another (a line break, a CR, a Ctrl-Z in it) stays a
// comment saying why, and a skipped target's line says why it was not started.
TEST(RetryFile, AServerItCannotNameStaysACommentAndASkippedTargetSaysWhy) {
  const auto record = [](const std::string& server, runs::TargetOutcome outcome, const std::string& message) {
    cli::TargetRecord r;
    r.target = {"sp", runs::chooseState("sp"), server};
    r.name = r.target.state.text;
    r.database = "pop11";
    r.server = server;
    r.exitStatus = 2;
    r.result.outcome = outcome;
    r.result.lastMessage = message;
    return r;
  };
  // A line feed written as it is would start a new line, and what follows it would be read apart
  // from its comment. The last case is listed although a tab is a control character too, because
  // blanks at the ends are trimmed before the address is judged.
  const struct {
    std::string server;
    std::string listed;
  } cases[] = {
      {"127.0.0.2\n#x", "# not listed: the server address holds a control character (0x0a)\r\n"},
      {"db\rx", "# not listed: the server address holds a control character (0x0d)\r\n"},
      {"db\x1Ax", "# not listed: the server address holds a control character (0x1a)\r\n"},
      {"db\x7Fx", "# not listed: the server address holds a control character (0x7f)\r\n"},
      {" db.example\t", "\"SP - 11\";db.example\r\n"},
  };
  for (const auto& c : cases) {
    const std::string text =
        cli::retryFileText({record(c.server, runs::TargetOutcome::Refused, "x")}, runs::Mode::Run);
    // The outcome follows without a reason in parentheses: the message "x" is left out for a
    // refused target, while the skipped one below shows its message.
    EXPECT_TRUE(text.ends_with(": refused, exit status 2\r\n" + c.listed)) << text;
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "one line per line: " << text;
    const std::vector<runs::Target> reread = runs::parseTargets(text, "retry.txt");
    // An address that stays a comment must give no target at all, rather than a shortened or
    // different one.
    EXPECT_EQ(reread.size(), c.listed.starts_with("#") ? 0U : 1U) << text;
  }
  // A skipped target did not succeed and could be named, so it gets an entry and will be started
  // when the file is given to --targets.
  EXPECT_EQ(
      cli::retryFileText({record("h", runs::TargetOutcome::Skipped, "standard output could not be written")},
                         runs::Mode::Check),
      "# raduzizokru-cli: the targets that did not succeed; run them again with --targets\r\n"
      "# SP - 11 (pop11 on h): skipped (standard output could not be written), exit status 2\r\n"
      "\"SP - 11\";h\r\n");
}

}  // namespace
