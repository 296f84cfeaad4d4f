#include "settings/FrontEndSettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the length of a test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

class FrontEndSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("settings_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    root_ = dir_;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string directory() const { return dir_.string() + '/'; }
  void writeIni(const std::string& text) const {
    std::ofstream(dir_ / "RaduzizoKRU.ini", std::ios::binary) << text;
  }
  // QSettings keeps what it read of a file for the process and may miss a rewrite within the same
  // second, so each case of a table gets a fresh directory.
  void useFreshDirectory() {
    dir_ /= "next";
    fs::create_directories(dir_);
  }

  fs::path root_;
  fs::path dir_;
  ScopedEnv local_{"KRU_LOCAL_PASSWORD", std::nullopt};
  ScopedEnv state_{"KRU_STATE_PASSWORD", std::nullopt};
};

TEST_F(FrontEndSettingsTest, IniBesideTheExecutableGivesBothPasswordsAndTheScriptDirectory) {
  writeIni("[Settings]\nLocalPassword=fb secret\nStatePassword=pg secret\n");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "fb secret");
  EXPECT_EQ(s.StatePassword, "pg secret");
  EXPECT_EQ(s.ScriptDirectory, directory());
}

TEST_F(FrontEndSettingsTest, EnvironmentWinsOverTheIniEvenWhenEmpty) {
  writeIni("[Settings]\nLocalPassword=from ini\nStatePassword=from ini\n");
  ScopedEnv local("KRU_LOCAL_PASSWORD", "from env");
  ScopedEnv state("KRU_STATE_PASSWORD", "");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "from env");
  EXPECT_EQ(s.StatePassword, "");
}

TEST_F(FrontEndSettingsTest, EachVariableStandsForItsOwnSettingOnly) {
  writeIni("[Settings]\nLocalPassword=local ini\nStatePassword=state ini\n");
  ScopedEnv state("KRU_STATE_PASSWORD", "state env");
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

// How values written by hand into the file read back; the README gives the quoting rule these prove.
TEST_F(FrontEndSettingsTest, HandWrittenValuesFollowTheQuotingRule) {
  struct Case {
    const char* line;
    const char* password;
  };
  const Case cases[] = {
      {R"(LocalPassword="a b\"c\\d=e;f,g'h#")", R"(a b"c\d=e;f,g'h#)"},
      {R"(LocalPassword="  padded  ")", "  padded  "},
      {R"(LocalPassword=  padded  )", "padded"},
      {R"(LocalPassword=it's=fine#)", "it's=fine#"},
      {R"(LocalPassword=a\\b)", R"(a\b)"},
      {R"(LocalPassword=cut;after)", "cut"},
      {R"(LocalPassword=one,two)", "one,two"},
      {R"(LocalPassword="pão ü")", "p\xc3\xa3o \xc3\xbc"},
      {R"(LocalPassword=)", ""},
  };
  for (const Case& c : cases) {
    useFreshDirectory();
    writeIni(std::string("[Settings]\n") + c.line + "\nStatePassword=next\n");
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.LocalPassword, c.password) << c.line;
    EXPECT_EQ(s.StatePassword, "next") << c.line;
  }
}

TEST_F(FrontEndSettingsTest, ValuesStoredByQSettingsReadBackByteForByte) {
  const std::string nasty = "  a b\"c\\d=e;f,g'h#i \t";
  {
    QSettings ini(QString::fromStdString(directory() + "RaduzizoKRU.ini"), QSettings::IniFormat);
    ini.setValue("Settings/LocalPassword", QString::fromStdString(nasty));
  }
  EXPECT_EQ(settings::readEngineSettings(directory()).LocalPassword, nasty);
}

TEST(ExecutableLocation, DirectoryIsThePathWithoutItsNameAndEndsInASlash) {
  const std::string path = settings::executablePath();
  const std::string dir = settings::executableDirectory();
  EXPECT_EQ(fs::path(path).filename(), "FrontEndSettingsTest");
  EXPECT_TRUE(fs::is_regular_file(path));
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir + "FrontEndSettingsTest", path);
  EXPECT_EQ(settings::readEngineSettings().ScriptDirectory, dir);
}

}  // namespace
