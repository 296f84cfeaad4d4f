/*
 * Exercises the password-writing command, the note about a password given nowhere and the scan of
 * the update scripts, calling their functions in process on real files. Each test gets an empty
 * temporary folder, puts the settings or script files it needs there, passes the folder's path to
 * the function and compares status, message text and files afterwards. In the password tests a
 * lambda stands in for the keyboard and a captured stream takes the messages. The three suite
 * names are aliases of one fixture, so a change to the fixture reaches them all.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/PasswordProtection.h"
#include "runs/ScriptPreCheck.h"
#include "settings/FrontEndSettings.h"
#include "tests/cli/CapturedOutput.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own beside the executable's, as the program's directory would be, with its trailing
// separator; removed at the end.
class CommandFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time apart. A clash would go
    // unnoticed, since create_directories accepts a folder that already exists.
    path_ = fs::temp_directory_path() / ("cli-command-" + std::to_string(std::random_device()()));
    fs::create_directories(path_);
    // Joining an empty name adds the separator: "/tmp/cli-command-7" becomes
    // "/tmp/cli-command-7/". The expected messages put the file name straight after this string,
    // so they rely on it.
    directory_ = (path_ / "").string();
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  // Binary mode keeps "\n" and "\r\n" as given on Windows too. The temporary stream closes at the
  // end of the statement, so the bytes are in the file before the command opens it.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so comparing with a text that is not empty also
  // catches a deleted file.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  const std::string& directory() const { return directory_; }

 private:
  fs::path path_;
  std::string directory_;
};

// What a command wrote to its message stream.
using Messages = clitest::CapturedOutput;

using PasswordProtection = CommandFolder;

TEST_F(PasswordProtection, RefusesNoEmptyOrDifferingPasswordsAndLeavesTheIniAsItWas) {
  struct Case {
    const char* what;
    bool console;
    // What the input yields, in order: nullopt is the end of the input, "" a line with nothing on
    // it.
    std::vector<std::optional<std::string>> lines;
    std::vector<std::string> prompts;
    std::string message;
  };
  // A second prompt is expected only at a console, and only after a first password that could be
  // read; a second one that never comes counts as differing.
  const std::vector<Case> cases = {
      {"no input", false, {std::nullopt}, {"StatePassword: "}, "no password given"},
      {"no input at a console", true, {std::nullopt}, {"StatePassword: "}, "no password given"},
      {"an empty line", false, {""}, {"StatePassword: "}, "the password is empty"},
      {"two that differ",
       true,
       {"secret", "Secret"},
       {"StatePassword: ", "StatePassword again: "},
       "the two passwords typed differ"},
      {"the second never typed",
       true,
       {"secret", std::nullopt},
       {"StatePassword: ", "StatePassword again: "},
       "the two passwords typed differ"},
  };
  // The comment, the CRLF line ends and the old password would each show a rewrite, as the file is
  // compared byte by byte.
  const std::string ini = "; kept\r\n[Settings]\r\nStatePassword=old\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so that a case that damages the file does not make the later
    // ones fail.
    write("RaduzizoKRU.ini", ini);
    std::deque<std::optional<std::string>> lines(c.lines.begin(), c.lines.end());
    std::vector<std::string> prompts;
    const cli::PasswordSource source{[&](const std::string& prompt) {
                                       prompts.push_back(prompt);
                                       // A case must hold a line for each prompt the command
                                       // makes: front() on an empty deque is undefined.
                                       std::optional<std::string> line = lines.front();
                                       lines.pop_front();
                                       return line;
                                     },
                                     c.console};
    const Messages messages;
    EXPECT_EQ(cli::protectPassword(
                  "StatePassword", false, source, [&] { return directory(); }, messages.file()),
              2);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(messages.text(), "raduzizokru-cli: " + c.message + "; RaduzizoKRU.ini is unchanged\n");
    EXPECT_EQ(read("RaduzizoKRU.ini"), ini);
  }
}

TEST_F(PasswordProtection, WritesThePasswordTheSettingsThenReadAndNeverShowsIt) {
  // A password variable set on the machine could hide what the file gives, so both are unset while
  // the test runs.
  const testsupport::ScopedEnvironment noLocal("KRU_LOCAL_PASSWORD", std::nullopt);
  const testsupport::ScopedEnvironment noState("KRU_STATE_PASSWORD", std::nullopt);
  write("RaduzizoKRU.ini", "[Settings]\nStatePassword=state\n");
  // Both rounds use the same file: the first has to add LocalPassword, the second to replace the
  // value the first one wrote.
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "console" : "pipe");
    // The console password holds quotes, a semicolon and blanks, which an ini reader could take
    // for syntax; it must still come back unchanged.
    const std::string password = console ? "fb \"pw\"; x" : "fb pw";
    int asked = 0;
    const cli::PasswordSource source{[&](const std::string&) {
                                       ++asked;
                                       return std::optional<std::string>(password);
                                     },
                                     console};
    const Messages messages;
    EXPECT_EQ(cli::protectPassword(
                  "LocalPassword", false, source, [&] { return directory(); }, messages.file()),
              0);
    EXPECT_EQ(asked, console ? 2 : 1);
    const std::string said = messages.text();
    EXPECT_TRUE(
        said.starts_with("raduzizokru-cli: LocalPassword written into " + directory() + "RaduzizoKRU.ini, "))
        << said;
    EXPECT_EQ(said.find(password), std::string::npos) << said;
    // Read back through the settings reader, so writer and reader must agree on the form in the
    // file, whatever that form is. StatePassword shows that the neighbouring key survives.
    const engine::EngineSettings settings = settings::readEngineSettings(directory());
    EXPECT_EQ(settings.LocalPassword, password);
    EXPECT_EQ(settings.StatePassword, "state");
  }
}

TEST_F(PasswordProtection, AFolderThatCannotBeToldIsAnErrorThatAsksForNothing) {
  int asked = 0;
  const cli::PasswordSource source{[&](const std::string&) {
                                     ++asked;
                                     return std::optional<std::string>("pw");
                                   },
                                   false};
  const Messages messages;
  // The folder is handed over as a function, so failing to find it is the command's own error:
  // status 3, where refused input gives 2. No prompt may come before it.
  EXPECT_EQ(cli::protectPassword(
                "LocalPassword", false, source,
                []() -> std::string { throw std::runtime_error("no folder"); }, messages.file()),
            3);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(messages.text(), "raduzizokru-cli: no folder; RaduzizoKRU.ini is unchanged\n");
}

using VerbosePasswordNote = CommandFolder;

TEST_F(VerbosePasswordNote, NamesTheChosenPasswordOnlyWhenNoSettingGivesIt) {
  const testsupport::ScopedEnvironment noLocal("KRU_LOCAL_PASSWORD", std::nullopt);
  const testsupport::ScopedEnvironment noState("KRU_STATE_PASSWORD", std::nullopt);
  const std::string localNote =
      "raduzizokru-cli: LocalPassword is empty: KRU_LOCAL_PASSWORD is not set and RaduzizoKRU.ini beside the "
      "program does not give it\n";
  const std::string stateNote =
      "raduzizokru-cli: StatePassword is empty: KRU_STATE_PASSWORD is not set and RaduzizoKRU.ini beside the "
      "program does not give it\n";
  // With no installation type there is no password to miss, hence no note.
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::None, directory()), "");
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::Local, directory()), localNote);
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::Estadual, directory()), stateNote);

  write("RaduzizoKRU.ini", "[Settings]\nStatePassword=\n");  // given, as empty
  // An empty value in the file counts as given, but only for its own key: LocalPassword is still
  // reported.
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::Estadual, directory()), "");
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::Local, directory()), localNote);

  // A variable set to nothing counts as set. This object is declared after noLocal and so is
  // destroyed before it.
  const testsupport::ScopedEnvironment emptyLocal("KRU_LOCAL_PASSWORD", "");
  EXPECT_EQ(cli::passwordGivenNowhereNote(engine::InstallationType::Local, directory()), "");
}

using ScriptPreCheck = CommandFolder;

TEST_F(ScriptPreCheck, ACheckShowsTheNotesARehearsalAlsoRefusesWhatItCannotRehearseARunReadsNothing) {
  write("insert_KRU_p.sql", "insert into t values (1)\ncommit\nupdate t set a = 1\n");
  write("insert_option_KRU_p.sql", "select nextval('s')\n");

  const runs::ScriptPreCheck run =
      runs::readScripts(engine::InstallationType::Estadual, directory(), runs::Mode::Run);
  EXPECT_TRUE(run.notes.empty());
  EXPECT_TRUE(run.allowsRun());
  EXPECT_EQ(runs::preCheckText(run), "");

  // Without an installation type even a rehearsal finds nothing, although the COMMIT in the folder
  // would refuse it.
  const runs::ScriptPreCheck none =
      runs::readScripts(engine::InstallationType::None, directory(), runs::Mode::Rehearse);
  EXPECT_TRUE(none.notes.empty());
  EXPECT_TRUE(none.allowsRun());

  const std::string updateNote =
      "insert_KRU_p.sql line 3: warning: UPDATE without WHERE changes every row of its table\n";
  // A check reports the UPDATE but neither the COMMIT nor the NEXTVAL, which matter only where a
  // rollback has to undo the work.
  const runs::ScriptPreCheck check =
      runs::readScripts(engine::InstallationType::Estadual, directory(), runs::Mode::Check);
  EXPECT_TRUE(check.allowsRun());
  EXPECT_EQ(check.unprovable(), 0);
  EXPECT_EQ(runs::preCheckText(check), updateNote);

  // NEXTVAL adds to unprovable() and gets a note; COMMIT is what refuses the rehearsal.
  const runs::ScriptPreCheck rehearsal =
      runs::readScripts(engine::InstallationType::Estadual, directory(), runs::Mode::Rehearse);
  EXPECT_FALSE(rehearsal.allowsRun());
  EXPECT_EQ(rehearsal.unprovable(), 1);
  // The notes of both scripts in the passes' order, then the refused line and the refusal.
  EXPECT_EQ(
      runs::preCheckText(rehearsal),
      updateNote +
          "insert_option_KRU_p.sql line 1: not provable: NEXTVAL changes a sequence or generator, which the "
          "rollback does not undo: the real run takes other values\n"
          "insert_KRU_p.sql line 2 cannot be rehearsed (COMMIT): it would end or change the rehearsal's "
          "transaction\n"
          "Rehearsal refused: nothing was run\n");
}

}  // namespace
