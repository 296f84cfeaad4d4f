#include "settings/FrontEndSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "settings/IniFile.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironment;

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
      // Unquoted: the text after '=' to the line end, exactly.
      {"[Settings]\nLocalPassword=  padded  \n", "  padded  "},
      {"[Settings]\nLocalPassword= \"x\"\n", " \"x\""},
      {"[Settings]\nLocalPassword=cut;after # not a comment\n", "cut;after # not a comment"},
      {"[Settings]\nLocalPassword=one, two,three\n", "one, two,three"},
      {"[Settings]\nLocalPassword=a\\\\b\\\"c\n", "a\\\\b\\\"c"},
      {"[Settings]\nLocalPassword=it's=fine\"\n", "it's=fine\""},
      {"[Settings]\nLocalPassword=\x01\x7f\xff\t\n", "\x01\x7f\xff\t"},
      {"[Settings]\nLocalPassword=\n", ""},
      // Line ends: CR LF, a CR elsewhere, the last line without one.
      {"[Settings]\r\nLocalPassword=crlf\r\nStatePassword=x\r\n", "crlf"},
      {"[Settings]\nLocalPassword=a\rb\n", "a\rb"},
      {"[Settings]\nLocalPassword=last", "last"},
      // Keys, sections, comments.
      {"\xEF\xBB\xBF[Settings]\nLocalPassword=after a byte order mark\n", "after a byte order mark"},
      {"  [ settings ]  \n  localpassword  =v\n", "v"},
      {"[Settings]\nLocalPassword=first\nLocalPassword=second\n", "second"},
      {"[Settings]\n; LocalPassword=commented\n  # LocalPassword=too\n", std::nullopt},
      {"[Other]\nLocalPassword=elsewhere\n", std::nullopt},
      {"LocalPassword=before any section\n", std::nullopt},
      {"[Settings]\nLocalPassword\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::IniFile::parse(c.file).value("Settings", "LocalPassword"), c.password) << c.file;
  }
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
    std::ofstream(dir_ / "RaduzizoKRU.ini", std::ios::binary) << text;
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
