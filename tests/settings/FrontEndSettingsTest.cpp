#include "settings/FrontEndSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "settings/Base64.h"
#include "settings/IniFile.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironment;

constexpr bool kWindows = fs::path::preferred_separator == '\\';

// How each line of a file written by hand reads back: one table for every platform.
TEST(IniFile, HandWrittenValuesReadBackAsTheFormatSays) {
  struct Case {
    std::string file;
    std::optional<std::string> password;
  };
  const Case cases[] = {
      // The quoted form: \" and \\ inside, every other byte as it stands, nothing after the quote.
      {"[Settings]\nLocalPassword=\"fb test'pw\"\n", "fb test'pw"},
      {R"([Settings]
LocalPassword="a \"quoted\" pass\\word; with = signs, commas and  two blanks "
)",
       R"(a "quoted" pass\word; with = signs, commas and  two blanks )"},
      {"[Settings]\nLocalPassword=\"C:\\dir\\n\"\n", "C:\\dir\\n"},
      {"[Settings]\nLocalPassword=\"ends\\\\\"\n", "ends\\"},
      {"[Settings]\nLocalPassword=\"x\" ; said twice\n", "x"},
      {"[Settings]\nLocalPassword=\"no closing quote\n", "no closing quote"},
      {"[Settings]\nLocalPassword=\"p\xc3\xa3o \xc3\xbc\"\n", "p\xc3\xa3o \xc3\xbc"},
      // As Windows programs write it: blanks around the key, '=' and the value do not count.
      {"[Settings]\r\nStatePassword = \"acc pg'pw\"\r\nLocalPassword = \"acc pg'pw\"\r\n", "acc pg'pw"},
      {"[Settings]\nLocalPassword = \"  blanks inside count  \" \t\n", "  blanks inside count  "},
      {"[Settings]\nLocalPassword=\"x\" trailing text\n", "x"},
      {"[Settings]\nLocalPassword=\"\"\n", ""},
      {"[Settings]\nLocalPassword =\t plain value \t\n", "plain value"},
      {"[Settings]\nLocalPassword=  padded  \n", "padded"},
      {"[Settings]\nLocalPassword=invisible trailing blank \r\n", "invisible trailing blank"},
      {"[Settings]\nLocalPassword= \"x\"\n", "x"},
      {"[Settings]\nLocalPassword = x \"y\"\n", "x \"y\""},
      {"[Settings]\nLocalPassword =   \r\n", ""},
      // Single quotes hold everything exactly, with nothing escaped.
      {"[Settings]\nLocalPassword = ' a \"b\" \\c; #d ' \n", " a \"b\" \\c; #d "},
      {"[Settings]\nLocalPassword='it''s'\n", "it"},
      {"[Settings]\nLocalPassword='no closing quote\n", "no closing quote"},
      {"[Settings]\nLocalPassword=''\n", ""},
      {"[Settings]\nLocalPassword=\"it's\"\n", "it's"},
      // Unquoted: the rest of the line, blanks at its ends left out.
      {"[Settings]\nLocalPassword=cut;after # not a comment\n", "cut;after # not a comment"},
      {"[Settings]\nLocalPassword=one, two,three\n", "one, two,three"},
      {"[Settings]\nLocalPassword=a\\\\b\\\"c\n", "a\\\\b\\\"c"},
      {"[Settings]\nLocalPassword=it's=fine\"\n", "it's=fine\""},
      {"[Settings]\nLocalPassword=\x01\x7f\xff\t\n", "\x01\x7f\xff"},
      {"[Settings]\nLocalPassword = \"x ; y # z\"\n", "x ; y # z"},
      {"[Settings]\nLocalPassword=\n", ""},
      // Line ends: CR LF, a CR elsewhere, the last line without one.
      {"[Settings]\r\nLocalPassword=crlf\r\nStatePassword=x\r\n", "crlf"},
      {"[Settings]\nLocalPassword=a\rb\n", "a\rb"},
      {"[Settings]\nLocalPassword=last", "last"},
      // Keys, sections, comments.
      {"\xEF\xBB\xBF[Settings]\nLocalPassword=after a byte order mark\n", "after a byte order mark"},
      {"\xEF\xBB\xBF[Settings]\r\nLocalPassword = \"mark and CR LF\" \r\n", "mark and CR LF"},
      {"  [ settings ]  \n  localpassword  =v\n", "v"},
      {"[Settings]\nLocalPassword=first\nLocalPassword=second\n", "second"},
      {"[Settings]\nLocalPassword = \"first\"\n\tlocalpassword\t=\tsecond\n", "second"},
      {"[Settings]\n; LocalPassword=commented\n  # LocalPassword=too\n", std::nullopt},
      {"[Other]\nLocalPassword=elsewhere\n", std::nullopt},
      {"LocalPassword=before any section\n", std::nullopt},
      {"[Settings]\nLocalPassword\n", std::nullopt},
      {"", std::nullopt},
  };
  // Each also read from a file, as the programs read it on each platform.
  const fs::path file =
      fs::temp_directory_path() / ("ini-table-" + std::to_string(std::random_device()()) + ".ini");
  for (const Case& c : cases) {
    EXPECT_EQ(settings::IniFile::parse(c.file).value("Settings", "LocalPassword"), c.password) << c.file;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
    const std::u8string name = file.u8string();
    EXPECT_EQ(
        settings::IniFile::read(std::string(name.begin(), name.end())).value("Settings", "LocalPassword"),
        c.password)
        << "from a file: " << c.file;
  }
  fs::remove(file);
}

class FrontEndSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder name outside ASCII: names travel as UTF-8 and reach Windows as UTF-16.
    dir_ = fs::temp_directory_path() / fs::path(u8"settings-\u00e7\u00e3o-\u03a9");
    dir_ += std::string("-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string directory() const {
    const std::u8string name = (dir_ / "").u8string();
    return std::string(name.begin(), name.end());
  }
  void writeIni(const std::string& text) const {
    std::ofstream(dir_ / "RaduzizoKRU.ini", std::ios::binary | std::ios::trunc) << text;
  }
  std::string readIni() const {
    std::ifstream in(dir_ / "RaduzizoKRU.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  ScopedEnvironment local_{"KRU_LOCAL_PASSWORD", std::nullopt};
  ScopedEnvironment state_{"KRU_STATE_PASSWORD", std::nullopt};
};

TEST_F(FrontEndSettingsTest, IniBesideTheExecutableGivesBothPasswordsAndTheScriptDirectory) {
  writeIni("[Settings]\nLocalPassword=fb secret\nStatePassword=\"pg \\\"secret\\\"\"\n");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "fb secret");
  EXPECT_EQ(s.StatePassword, "pg \"secret\"");
  EXPECT_EQ(s.ScriptDirectory, directory());
}

TEST_F(FrontEndSettingsTest, EnvironmentWinsOverTheIniEvenWhenEmpty) {
  writeIni("[Settings]\nLocalPassword=from ini\nStatePassword=from ini\n");
  ScopedEnvironment local("KRU_LOCAL_PASSWORD", "from env \xc3\xa7 \"q\" \\");
  ScopedEnvironment state("KRU_STATE_PASSWORD", "");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "from env \xc3\xa7 \"q\" \\");
  EXPECT_EQ(s.StatePassword, "");
}

TEST_F(FrontEndSettingsTest, EachVariableStandsForItsOwnSettingOnly) {
  writeIni("[Settings]\nLocalPassword=local ini\nStatePassword=state ini\n");
  ScopedEnvironment state("KRU_STATE_PASSWORD", "state env");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "local ini");
  EXPECT_EQ(s.StatePassword, "state env");
}

TEST_F(FrontEndSettingsTest, MissingFileOrKeysMeanEmptyPasswords) {
  EXPECT_EQ(settings::readEngineSettings(directory()).LocalPassword, "");
  writeIni("[Other]\nLocalPassword=wrong section\n[Settings]\nStatePassword=only this\n");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "");
  EXPECT_EQ(s.StatePassword, "only this");
}

TEST_F(FrontEndSettingsTest, StateSslSettingsComeFromTheIniOrTheEnvironment) {
  writeIni("[Settings]\nStateSslMode=verify-full\nStateSslRootCert=certs/ca.crt\n");
  {
    ScopedEnvironment mode("KRU_STATE_SSLMODE", std::nullopt);
    ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", std::nullopt);
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.StateSslMode, "verify-full");
    EXPECT_EQ(s.StateSslRootCert, directory() + "certs/ca.crt") << "relative: from the program's folder";
  }
  const std::string absolute = kWindows ? "C:\\certs\\ca.crt" : "/etc/certs/ca.crt";
  ScopedEnvironment mode("KRU_STATE_SSLMODE", "");
  ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", absolute);
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.StateSslMode, "") << "set empty: nothing passed, as unset";
  EXPECT_EQ(s.StateSslRootCert, absolute);
}

// The journal: the variable wins unless it is empty; only on and off are values.
TEST_F(FrontEndSettingsTest, JournalComesFromAVariableThatIsNotEmptyElseFromTheIni) {
  const struct {
    std::optional<std::string> variable;
    std::string ini;
    bool journal;
    std::string problem;
  } cases[] = {
      {std::nullopt, "", false, ""},
      {std::nullopt, "[Settings]\nJournal=on\n", true, ""},
      {std::nullopt, "[settings]\njournal = off\n", false, ""},
      {"on", "", true, ""},
      {"on", "[Settings]\nJournal=off\n", true, ""},
      {"off", "[Settings]\nJournal=on\n", false, ""},
      {"", "[Settings]\nJournal=on\n", true, ""},
      {"yes", "[Settings]\nJournal=on\n", false,
       "The setting Journal (KRU_JOURNAL) is \"yes\": it must be on or off"},
      {std::nullopt, "[Settings]\nJournal=ON\n", false,
       "The setting Journal of RaduzizoKRU.ini is \"ON\": it must be on or off"},
      {std::nullopt, "[Settings]\nJournal=\n", false,
       "The setting Journal of RaduzizoKRU.ini is \"\": it must be on or off"},
  };
  for (const auto& c : cases) {
    writeIni(c.ini);
    ScopedEnvironment journal("KRU_JOURNAL", c.variable);
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.Journal, c.journal) << c.variable.value_or("(unset)") << " / " << c.ini;
    EXPECT_EQ(s.JournalProblem, c.problem) << c.variable.value_or("(unset)") << " / " << c.ini;
  }
}

TEST_F(FrontEndSettingsTest, ProtectedPasswordReadsBackAndNeverLiesInTheFileInTheClearWhereItCanBeSealed) {
  const std::string password = "pg \"sec\" ret\xc3\xa7 ";
  writeIni("; kept\r\n[Settings]\r\nStatePassword=old\r\nLocalPassword=fb\r\n");
  EXPECT_EQ(settings::protectPassword(directory(), "StatePassword", password), kWindows);
  const std::string file = readIni();
  EXPECT_TRUE(file.starts_with("; kept\r\n[Settings]\r\nStatePassword=")) << file;
  EXPECT_TRUE(file.ends_with("\r\nLocalPassword=fb\r\n")) << file;
  EXPECT_EQ(file.find("old"), std::string::npos);
  if (kWindows) {
    EXPECT_NE(file.find("StatePassword=dpapi:"), std::string::npos) << file;
    EXPECT_EQ(file.find("sec"), std::string::npos) << file;
  } else {
    EXPECT_EQ(fs::status(dir_ / "RaduzizoKRU.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.StatePassword, password);
  EXPECT_EQ(s.StatePasswordProblem, "");
  EXPECT_EQ(s.LocalPassword, "fb");
}

TEST_F(FrontEndSettingsTest, SealedValueThatDoesNotUnsealLeavesThePasswordEmptyAndSaysWhy) {
  std::string sealed = "dpapi:AAAA";
  if (kWindows) {
    settings::protectPassword(directory(), "LocalPassword", "fb secret");
    sealed =
        settings::IniFile::read(directory() + "RaduzizoKRU.ini").value("Settings", "LocalPassword").value();
    // One byte of the sealed data altered, near its end.
    std::string bytes = settings::fromBase64(sealed.substr(6)).value();
    bytes[bytes.size() - 30] ^= 1;
    sealed = "dpapi:" + settings::toBase64(bytes);
  }
  for (const std::string& value : {sealed, std::string("dpapi:not base64!")}) {
    writeIni("[Settings]\nLocalPassword=" + value + "\nStatePassword=plain\n");
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.LocalPassword, "");
    EXPECT_TRUE(s.LocalPasswordProblem.starts_with(
        "LocalPassword in RaduzizoKRU.ini is sealed (\"dpapi:\") but cannot be unsealed"))
        << s.LocalPasswordProblem;
    EXPECT_EQ(s.LocalPasswordProblem.find("fb secret"), std::string::npos);
    EXPECT_EQ(s.StatePassword, "plain");
    EXPECT_EQ(s.StatePasswordProblem, "");
  }
}

TEST_F(FrontEndSettingsTest, WarnsOfAPasswordInAFileOthersMayReadAsLibpqDoes) {
  writeIni("[Settings]\nLocalPassword=fb\n");
  const fs::path ini = dir_ / "RaduzizoKRU.ini";
  fs::permissions(
      ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::string warning = settings::passwordFileWarning(directory());
  if (kWindows) {
    EXPECT_EQ(warning, "") << "access lists, not mode bits, decide there";
    return;
  }
  EXPECT_EQ(warning, "warning: " + directory() +
                         "RaduzizoKRU.ini holds a password and group or others may access it; permissions "
                         "should be u=rw (0600) or less");
  {
    ScopedEnvironment local("KRU_LOCAL_PASSWORD", "from env");
    EXPECT_EQ(settings::passwordFileWarning(directory()), "") << "the file's password is not used";
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(settings::passwordFileWarning(directory()), "");
  fs::permissions(ini, fs::perms::all);
  writeIni("[Settings]\nStateSslMode=require\nLocalPassword=dpapi:AAAA\n");
  EXPECT_EQ(settings::passwordFileWarning(directory()), "") << "no password in the clear in it";
}

TEST(EnvironmentVariable, SetEmptyAndUnsetAreThreeStates) {
  const char* name = "RADUZIZO_TEST_VARIABLE";
  {
    ScopedEnvironment unset(name, std::nullopt);
    EXPECT_EQ(platform::environmentVariable(name), std::nullopt);
  }
  {
    ScopedEnvironment empty(name, "");
    EXPECT_EQ(platform::environmentVariable(name), "");
  }
  // Longer than the first buffer a platform might try.
  const std::string long_value = std::string(300, 'x') + "\xce\xa9";
  ScopedEnvironment set(name, long_value);
  EXPECT_EQ(platform::environmentVariable(name), long_value);
}

TEST(ExecutableLocation, DirectoryIsThePathWithoutItsNameAndEndsInASeparator) {
  const std::string path = platform::executablePath();
  const std::string dir = settings::executableDirectory();
  const fs::path file(std::u8string(path.begin(), path.end()));
  EXPECT_EQ(file.stem(), "FrontEndSettingsTest");
  EXPECT_TRUE(fs::is_regular_file(file)) << path;
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), static_cast<char>(fs::path::preferred_separator));
  const std::u8string name = file.filename().u8string();
  EXPECT_EQ(dir + std::string(name.begin(), name.end()), path);
  EXPECT_EQ(settings::readEngineSettings().ScriptDirectory, dir);
}

}  // namespace
