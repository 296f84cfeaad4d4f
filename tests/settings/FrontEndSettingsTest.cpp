/*
 * Checks how engine settings are put together from an ini file beside the program and from
 * environment variables, and how passwords are written back to that file. The first tests feed
 * bytes straight to the ini parser; the fixture's tests then write a real file into a folder of
 * their own, set or clear variables, and look at the settings structure that comes out. A setting
 * that cannot be used leaves its value empty, or a switch at its default, and puts the reason in a
 * matching problem field instead of throwing. Expectations that depend on the platform branch on
 * one constant, because passwords are sealed on Windows and protected by file mode elsewhere. The
 * last tests cover the two platform calls underneath, reading a variable and finding the
 * executable.
 */
#include "settings/FrontEndSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "settings/Base64.h"
#include "settings/IniFile.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;
using testsupport::ScopedEnvironment;

// A constant instead of an #ifdef: both branches of a test are compiled on each platform, so
// neither can stop building unnoticed.
constexpr bool kWindows = fs::path::preferred_separator == '\\';

// How each line of a file written by hand reads back: one table for every platform.
TEST(IniFile, HandWrittenValuesReadBackAsTheFormatSays) {
  // An expected nullopt means that the key was not found in [Settings]; an empty string means that
  // it was found with nothing as its value. The two must stay apart, since a line without '='
  // gives the first and LocalPassword= the second.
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
      {"[Settings]\nLocalPassword=\x01\x7f\xc3\xbf\t\n", "\x01\x7f\xc3\xbf"},
      {"[Settings]\nLocalPassword = \"x ; y # z\"\n", "x ; y # z"},
      {"[Settings]\nLocalPassword=\n", ""},
      // Line ends: CR LF, a CR alone (as Windows reads it), the last line without one.
      {"[Settings]\r\nLocalPassword=crlf\r\nStatePassword=x\r\n", "crlf"},
      {"[Settings]\nLocalPassword=a\rb\n", "a"},
      {"[Settings]\rLocalPassword=cr only\rStatePassword=x\r", "cr only"},
      {"; old Mac editor\r[Other]\rLocalPassword=other\r[Settings]\rLocalPassword = \"v\"\r", "v"},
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
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // the read below. Binary mode keeps Windows from turning LF into CR LF, which would change the
    // line ends under test, and trunc clears what a longer earlier case left.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
    // u8string gives char8_t, while read takes the name as UTF-8 in a plain string, so the bytes
    // are copied across unchanged.
    const std::u8string name = file.u8string();
    EXPECT_EQ(
        settings::IniFile::read(std::string(name.begin(), name.end())).value("Settings", "LocalPassword"),
        c.password)
        << "from a file: " << c.file;
  }
  // The comparisons above are EXPECTs, so a case that differs does not leave the test before the
  // file is removed.
  fs::remove(file);
}

// A file's bytes as Notepad saves it as "Unicode": UTF-16 LE with its mark.
std::string utf16LittleEndian(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  // Units are written one by one without checking surrogate pairs, which lets a case build broken
  // text from a lone 0xD800. The low byte goes first: the euro sign, 0x20AC, becomes AC 20.
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
// The same with the high byte first, under the mark FE FF: 0x20AC becomes 20 AC.
std::string utf16BigEndian(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// What a file holds as Windows reads it, or refused, never other bytes: its encodings, sections without
// their ']', NUL bytes. `readAs` is how --verbose's note on the file begins.
TEST(IniFile, EncodingsSectionsAndNulBytesReadAsWindowsReadsThemOrAreRefused) {
  // These are beginnings of the reasons, compared with starts_with, so advice that follows them in
  // the full message can change without touching this table.
  const std::string kNotUtf8 = "the file is not UTF-8 and has no byte order mark";
  const std::string kBrokenUtf16 = "the file's UTF-16 text is broken";
  const std::string kNul = "its value holds a NUL byte, which no setting can hold";
  // With refused empty, password is what must be read, nullopt for a key that is not there. With
  // refused filled, value() must throw and password is not looked at.
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> password;
    std::string refused;  // the start of the reason, when the setting is refused
    std::string readAs;
  };
  // The s and sv suffixes matter where the text holds a NUL: they take the literal's full length,
  // while a plain literal turned into a string would end at the first NUL and the case would lose
  // what it tests. The odd-byte case adds one zero byte to whole two-byte units, so the last unit
  // is incomplete.
  const Case cases[] = {
      {"UTF-16 LE (Notepad's \"Unicode\") with CR LF",
       utf16LittleEndian(u"[Settings]\r\nLocalPassword = senha\u00e7\u00e3o\r\n"), "senha\xc3\xa7\xc3\xa3o",
       "", "UTF-16 LE"},
      {"UTF-16 BE", utf16BigEndian(u"[Settings]\nLocalPassword=\"S\u00e3o \u20ac\"\n"),
       "S\xc3\xa3o \xe2\x82\xac", "", "UTF-16 BE"},
      {"UTF-16 beyond the first plane", utf16LittleEndian(u"[Settings]\nLocalPassword=\U0001F511x"),
       "\xf0\x9f\x94\x91x", "", "UTF-16 LE"},
      {"UTF-16 with an odd byte", utf16LittleEndian(u"[Settings]\nLocalPassword=x") + "\x00"s, std::nullopt,
       kBrokenUtf16, "not used: " + kBrokenUtf16},
      {"UTF-16 with a lone surrogate", utf16LittleEndian(u"[Settings]\nLocalPassword=\xD800x"), std::nullopt,
       kBrokenUtf16, "not used: " + kBrokenUtf16},
      {"ANSI (code page 1252) without a mark", "[Settings]\r\nLocalPassword=senha\xe7\xe3o\r\n", std::nullopt,
       kNotUtf8, "not used: " + kNotUtf8},
      {"ANSI elsewhere in the file refuses every setting of it",
       "; S\xe3o Paulo\n[Settings]\nLocalPassword=x\n", std::nullopt, kNotUtf8, "not used: " + kNotUtf8},
      {"a mark then bytes that are not UTF-8", "\xEF\xBB\xBF[Settings]\nLocalPassword=\xe7\n", std::nullopt,
       kNotUtf8, "not used: " + kNotUtf8},
      {"UTF-8 without a mark", "[Settings]\nLocalPassword=S\xc3\xa3o\n", "S\xc3\xa3o", "", "UTF-8"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[Settings]\nLocalPassword=x\n", "x", "",
       "UTF-8 with a byte order mark"},
      // A line that starts with '[' starts a section, with or without its ']'.
      {"a section without its ']' ends [Settings]",
       "[Settings]\nLocalPassword=kept\n[Other\nLocalPassword=x\n", "kept", "", "UTF-8"},
      {"keys under it are not in [Settings]", "[Other\nLocalPassword=x\n", std::nullopt, "", "UTF-8"},
      {"its name runs to the line end", "[Other]\nLocalPassword=x\n[ Settings \nLocalPassword=y\n", "y", "",
       "UTF-8"},
      {"a comment after the ']'", "[Settings] ; ours\nLocalPassword=z\n", "z", "", "UTF-8"},
      {"the name runs to the last ']'", "[Settings]]\nLocalPassword=z\n", std::nullopt, "", "UTF-8"},
      // A NUL byte refuses the setting that holds it, never cuts it.
      {"a NUL byte in the value", "[Settings]\nLocalPassword=ab\0cd\n"s, std::nullopt, kNul, "UTF-8"},
      {"a NUL byte in a quoted value", "[Settings]\nLocalPassword=\"ab\0\"\n"s, std::nullopt, kNul, "UTF-8"},
      {"a NUL byte in UTF-16", utf16LittleEndian(u"[Settings]\nLocalPassword=a\0b\n"sv), std::nullopt, kNul,
       "UTF-16 LE"},
      {"a NUL byte in another setting", "[Settings]\nStatePassword=a\0b\nLocalPassword=fine\n"s, "fine", "",
       "UTF-8"},
      {"a NUL byte in an older line of the key", "[Settings]\nLocalPassword=a\0b\nLocalPassword=last\n"s,
       "last", "", "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsing does not throw, even for a file in an encoding that is refused: readAs can still
    // tell what was found, and the refusal comes when a value is asked for.
    const settings::IniFile ini = settings::IniFile::parse(c.file);
    EXPECT_TRUE(ini.readAs().starts_with(c.readAs)) << ini.readAs();
    if (c.refused.empty()) {
      EXPECT_EQ(ini.value("Settings", "LocalPassword"), c.password);
      // Cases that expect a value, or none, end here; the rest of the loop is for those that must
      // be refused.
      continue;
    }
    try {
      // The result does not matter, since the call has to throw. A return reaches ADD_FAILURE,
      // which notes it and lets the other cases run.
      ini.value("Settings", "LocalPassword");
      ADD_FAILURE() << "not refused";
    } catch (const settings::IniValueError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.refused)) << e.what();
    }
  }
}

// Gives each test a folder of its own and starts it with both password variables unset, so that
// what the machine running the tests has in its environment cannot override the ini files written
// here. Tests that need a variable set it in a narrower scope.
class FrontEndSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder name outside ASCII: names travel as UTF-8 and reach Windows as UTF-16.
    dir_ = fs::temp_directory_path() / fs::path(u8"settings-\u00e7\u00e3o-\u03a9");
    // The += joins the text to the folder's name, where / would make a subfolder. With the test's
    // name in it, two tests do not share a folder.
    dir_ += std::string("-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string directory() const {
    // Joining an empty name puts a separator at the end. The tests rely on it, because they append
    // file names to this string directly and compare it with ScriptDirectory.
    const std::u8string name = (dir_ / "").u8string();
    return std::string(name.begin(), name.end());
  }
  // Replaces the whole file but leaves the mode of an existing one as it is, which the permission
  // tests depend on. Binary mode keeps CR LF, NUL and bytes above 127 as given.
  void writeIni(const std::string& text) const {
    std::ofstream(dir_ / "RaduzizoKRU.ini", std::ios::binary | std::ios::trunc) << text;
  }
  std::string readIni() const {
    // Binary here too, so that comparisons see the CR LF line ends that the rewrite must keep.
    std::ifstream in(dir_ / "RaduzizoKRU.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  // nullopt stands for a variable that is not set. That differs from one set to empty, which for a
  // password would win over the file.
  ScopedEnvironment local_{"KRU_LOCAL_PASSWORD", std::nullopt};
  ScopedEnvironment state_{"KRU_STATE_PASSWORD", std::nullopt};
};

// Covers one plain and one quoted value, the latter with its \" unescaped, and the folder passed
// in coming back as the script directory.
TEST_F(FrontEndSettingsTest, IniBesideTheExecutableGivesBothPasswordsAndTheScriptDirectory) {
  writeIni("[Settings]\nLocalPassword=fb secret\nStatePassword=\"pg \\\"secret\\\"\"\n");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "fb secret");
  EXPECT_EQ(s.StatePassword, "pg \"secret\"");
  EXPECT_EQ(s.ScriptDirectory, directory());
}

TEST_F(FrontEndSettingsTest, EnvironmentWinsOverTheIniEvenWhenEmpty) {
  writeIni("[Settings]\nLocalPassword=from ini\nStatePassword=from ini\n");
  // A variable's value is taken byte for byte: the quotes and the backslash, which have a meaning
  // in the ini, are part of the password here.
  ScopedEnvironment local("KRU_LOCAL_PASSWORD", "from env \xc3\xa7 \"q\" \\");
  // For a password, set to empty is an answer of its own and hides the file's value. The SSL
  // settings and the switches treat an empty variable as not given.
  ScopedEnvironment state("KRU_STATE_PASSWORD", "");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "from env \xc3\xa7 \"q\" \\");
  EXPECT_EQ(s.StatePassword, "");
}

// The choice between variable and file is made per setting: with one variable set, the other
// password still comes from the ini.
TEST_F(FrontEndSettingsTest, EachVariableStandsForItsOwnSettingOnly) {
  writeIni("[Settings]\nLocalPassword=local ini\nStatePassword=state ini\n");
  ScopedEnvironment state("KRU_STATE_PASSWORD", "state env");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "local ini");
  EXPECT_EQ(s.StatePassword, "state env");
}

TEST_F(FrontEndSettingsTest, MissingFileOrKeysMeanEmptyPasswords) {
  // No ini has been written yet at this point, so this reads a folder without one: a missing file
  // means empty settings and no exception.
  EXPECT_EQ(settings::readEngineSettings(directory()).LocalPassword, "");
  writeIni("[Other]\nLocalPassword=wrong section\n[Settings]\nStatePassword=only this\n");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.LocalPassword, "");
  EXPECT_EQ(s.StatePassword, "only this");
}

TEST_F(FrontEndSettingsTest, StateSslSettingsComeFromTheIniOrTheEnvironment) {
  writeIni("[Settings]\nStateSslMode=verify-full\nStateSslRootCert=certs/ca.crt\n");
  {
    // The fixture clears the password variables alone, so the SSL ones are unset here to let the
    // file decide.
    ScopedEnvironment mode("KRU_STATE_SSLMODE", std::nullopt);
    ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", std::nullopt);
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.StateSslMode, "verify-full");
    // The folder already ends in a separator, so the relative path is simply appended to it.
    EXPECT_EQ(s.StateSslRootCert, directory() + "certs/ca.crt") << "relative: from the program's folder";
  }
  // What counts as an absolute path depends on the platform. One that is absolute must come
  // through unchanged, without the program's folder in front.
  const std::string absolute = kWindows ? "C:\\certs\\ca.crt" : "/etc/certs/ca.crt";
  {
    ScopedEnvironment mode("KRU_STATE_SSLMODE", "require");
    ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", absolute);
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.StateSslMode, "require");
    EXPECT_EQ(s.StateSslRootCert, absolute);
  }
  // A variable set to empty does not weaken the file's settings.
  ScopedEnvironment mode("KRU_STATE_SSLMODE", "");
  // Both empty variables stay in force to the end of the test, so the last check also shows that
  // an empty variable with nothing in the file gives an empty mode.
  ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", "");
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.StateSslMode, "verify-full");
  EXPECT_EQ(s.StateSslRootCert, directory() + "certs/ca.crt");
  writeIni("[Settings]\nStatePassword=x\n");
  EXPECT_EQ(settings::readEngineSettings(directory()).StateSslMode, "") << "given nowhere: nothing passed";
}

// A setting the file gives in a form that cannot be used is refused by name, so that its connect fails
// and says why; the environment still gives what it gives.
TEST_F(FrontEndSettingsTest, SettingsTheFileCannotGiveAsWrittenAreRefusedByName) {
  ScopedEnvironment mode("KRU_STATE_SSLMODE", std::nullopt);
  ScopedEnvironment rootCert("KRU_STATE_SSLROOTCERT", std::nullopt);
  // The bytes E7 and E3 here are not valid UTF-8, and that refuses the whole file: StateSslMode is
  // plain ASCII but is lost with it.
  writeIni("[Settings]\r\nLocalPassword=senha\xe7\xe3o\r\nStateSslMode=verify-full\r\n");
  {
    // With the variable set, the state password does not need the file, so it has a value and no
    // problem although the file is refused.
    ScopedEnvironment state("KRU_STATE_PASSWORD", "from env");
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.LocalPassword, "");
    EXPECT_TRUE(s.LocalPasswordProblem.starts_with(
        "LocalPassword in RaduzizoKRU.ini cannot be used: the file is not UTF-8 and has no byte order mark "
        "(as Notepad's \"ANSI\" saves it): save it in Notepad as \"UTF-8\" or \"Unicode\""))
        << s.LocalPasswordProblem;
    EXPECT_EQ(s.StatePassword, "from env");
    EXPECT_EQ(s.StatePasswordProblem, "");
    EXPECT_EQ(s.StateSslMode, "");
    EXPECT_TRUE(s.StateSslProblem.starts_with("StateSslMode in RaduzizoKRU.ini cannot be used: the file is "))
        << s.StateSslProblem;
    // A value that is present but refused still counts as given, so a caller can tell it from a
    // setting that was left out.
    EXPECT_FALSE(settings::givenNowhere(settings::kLocalPassword, directory()));
  }
  // A NUL refuses just the setting that holds it, unlike a bad encoding, so the state password
  // below is still read. The s suffix keeps the text after the NUL.
  writeIni("[Settings]\nStateSslRootCert=ca.crt\0.pem\nStatePassword=pw\n"s);
  const engine::EngineSettings s = settings::readEngineSettings(directory());
  EXPECT_EQ(s.StatePassword, "pw");
  EXPECT_EQ(s.StateSslRootCert, "");
  // The certificate and the mode share one problem field, so the message has to name the key it is
  // about.
  EXPECT_EQ(
      s.StateSslProblem,
      "StateSslRootCert in RaduzizoKRU.ini cannot be used: its value holds a NUL byte, which no setting "
      "can hold");
  // The note is about how the file was read, not about its settings: it says UTF-8 although one
  // value in it has just been refused.
  EXPECT_EQ(settings::settingsFileNote(directory()),
            "settings file " + directory() + "RaduzizoKRU.ini: UTF-8");
  fs::remove(dir_ / "RaduzizoKRU.ini");
  EXPECT_EQ(settings::settingsFileNote(directory()),
            "settings file " + directory() + "RaduzizoKRU.ini: not found");
}

// The two switches, the journal (off unless set) and sending lines ahead (on unless set): the variable
// wins unless it is empty; only on and off are values.
TEST_F(FrontEndSettingsTest, SwitchesComeFromAVariableThatIsNotEmptyElseFromTheIni) {
  // KEY, key and VARIABLE are placeholders, filled in below with the names of the switch under
  // test, so one table serves both switches. Where problem is filled, on is not used: a refused
  // switch falls back to its default.
  const struct {
    std::optional<std::string> variable;
    std::string ini;
    bool on;
    std::string problem;
  } cases[] = {
      {std::nullopt, "", false, ""},
      {std::nullopt, "[Settings]\nKEY=on\n", true, ""},
      {std::nullopt, "[settings]\nkey = off\n", false, ""},
      {"on", "", true, ""},
      {"on", "[Settings]\nKEY=off\n", true, ""},
      {"off", "[Settings]\nKEY=on\n", false, ""},
      {"", "[Settings]\nKEY=on\n", true, ""},
      {"", "[Settings]\nKEY=off\n", false, ""},
      {"yes", "[Settings]\nKEY=on\n", false, "The setting KEY (VARIABLE) is \"yes\": it must be on or off"},
      {std::nullopt, "[Settings]\nKEY=ON\n", false,
       "The setting KEY of RaduzizoKRU.ini is \"ON\": it must be on or off"},
      {std::nullopt, "[Settings]\nKEY=\n", false,
       "The setting KEY of RaduzizoKRU.ini is \"\": it must be on or off"},
  };
  const auto named = [](std::string text, const settings::PasswordSetting& which) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"KEY", which.key},
                                   {"key", std::string(which.key)},
                                   {"VARIABLE", which.variable}}) {
      // The search goes on behind the inserted name. Starting again from the front would not end
      // if a name contained the placeholder it replaces.
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  };
  // Pointers to members let the same loop read the fields of either switch; unset is the value it
  // has when nothing is given.
  const struct {
    settings::PasswordSetting which;
    bool unset;
    bool engine::EngineSettings::*value;
    std::string engine::EngineSettings::*problem;
  } switches[] = {
      {settings::kJournal, false, &engine::EngineSettings::Journal, &engine::EngineSettings::JournalProblem},
      {settings::kPipeline, true, &engine::EngineSettings::Pipeline,
       &engine::EngineSettings::PipelineProblem},
  };
  for (const auto& sw : switches) {
    for (const auto& c : cases) {
      const std::string ini = named(c.ini, sw.which);
      const std::string label =
          std::string(sw.which.variable) + "=" + c.variable.value_or("(unset)") + " / " + ini;
      writeIni(ini);
      // Set anew for each case and gone at the end of the round, so one case's variable does not
      // reach the next.
      ScopedEnvironment variable(sw.which.variable, c.variable);
      const engine::EngineSettings s = settings::readEngineSettings(directory());
      // Given nowhere, or refused, the switch keeps its own default.
      const bool given = !ini.empty() || c.variable.has_value();
      // For example, the variable yes over KEY=on is refused, so the journal stays off and the
      // pipeline on. With neither a variable nor an ini text, given is false and the default is
      // expected as well.
      EXPECT_EQ(s.*sw.value, given && c.problem.empty() ? c.on : sw.unset) << label;
      EXPECT_EQ(s.*sw.problem, named(c.problem, sw.which)) << label;
    }
  }
}

TEST_F(FrontEndSettingsTest, ProtectedPasswordReadsBackAndNeverLiesInTheFileInTheClearWhereItCanBeSealed) {
  // Chosen to be hard to store: it has quotes, bytes above 127 and a blank at its end, which an
  // unquoted value would lose on reading.
  const std::string password = "pg \"sec\" ret\xc3\xa7 ";
  for (const platform::SealScope scope : {platform::SealScope::Machine, platform::SealScope::Account}) {
    // Written again for each scope, so the second round also starts from the old password in the
    // clear and not from the first round's result.
    writeIni("; kept\r\n[Settings]\r\nStatePassword=old\r\nLocalPassword=fb\r\n");
    // The return value tells whether the password was sealed, which happens on Windows; elsewhere
    // it is stored readable and the file's mode has to guard it.
    EXPECT_EQ(settings::protectPassword(directory(), "StatePassword", password, scope), kWindows);
    const std::string file = readIni();
    // The new value takes the place of the old line: the comment before it, the line after it and
    // the CR LF ends must stay byte for byte.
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
}

// The rewrite keeps the ini what it is: a symbolic link stays one and its file gets the value, in mode
// 0600 on Linux; a file another rewrite is writing beside it at the same time is not touched.
TEST_F(FrontEndSettingsTest, ProtectingRewritesTheIniItselfThroughItsLinkBesideOtherRewrites) {
  const fs::path site = dir_ / "site";
  fs::create_directories(site);
  std::ofstream(site / "RaduzizoKRU.ini", std::ios::binary) << "[Settings]\r\nLocalPassword=old\r\n";
  // The obvious name for a temporary file is taken both beside the link and beside its target, so
  // a rewrite that used this fixed name in either folder would overwrite the text checked below.
  std::ofstream(site / "RaduzizoKRU.ini.new", std::ios::binary) << "another rewrite's";
  std::ofstream(dir_ / "RaduzizoKRU.ini.new", std::ios::binary) << "another rewrite's";
  std::error_code linkError;
  // The target is relative and is resolved from the folder that holds the link. The overload with
  // an error code is used because failing to make a link is expected on some systems and must not
  // throw.
  fs::create_symlink(fs::path("site") / "RaduzizoKRU.ini", dir_ / "RaduzizoKRU.ini", linkError);
  // Where no link can be made (Wine), the ini lies in the folder itself.
  const fs::path file = linkError ? dir_ / "RaduzizoKRU.ini" : site / "RaduzizoKRU.ini";
  if (linkError) {
    // The settings are read from dir_, so without a link the file itself has to move there.
    fs::rename(site / "RaduzizoKRU.ini", file);
  }

  settings::protectPassword(directory(), "LocalPassword", "new", platform::SealScope::Machine);

  // Renaming a new file over the link would leave a regular file here and the target with its old
  // password.
  EXPECT_EQ(fs::is_symlink(dir_ / "RaduzizoKRU.ini"), !linkError);
  EXPECT_EQ(settings::readEngineSettings(directory()).LocalPassword, "new");
  std::ifstream in(file, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(text.starts_with("[Settings]\r\nLocalPassword=")) << text;
  EXPECT_EQ(text.find("old"), text.npos) << text;
  if (!kWindows) {
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  for (const fs::path& other : {site / "RaduzizoKRU.ini.new", dir_ / "RaduzizoKRU.ini.new"}) {
    std::ifstream kept(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another rewrite's") << other;
  }
  std::vector<std::string> names;
  // This lists the folder the ini really lies in, where a forgotten temporary file would show up.
  // Entries come in no set order, hence the sort before comparing.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"RaduzizoKRU.ini", "RaduzizoKRU.ini.new"};
  if (linkError) {
    // Without a link the folder listed is dir_, which also holds the site folder. Appending keeps
    // the list sorted, as upper case comes before lower case.
    expected.push_back("site");
  }
  EXPECT_EQ(names, expected) << "no file left behind";
}

TEST_F(FrontEndSettingsTest, SealedValueThatDoesNotUnsealLeavesThePasswordEmptyAndSaysWhy) {
  // Outside Windows no sealed value can be made for the test, and a value with this prefix cannot
  // be opened there, so a fixed one will do.
  std::string sealed = "dpapi:AAAA";
  if (kWindows) {
    settings::protectPassword(directory(), "LocalPassword", "fb secret");
    // The ini reader returns the sealed text as it stands; unsealing is done when the engine
    // settings are read. That is what lets the test get hold of the sealed form.
    sealed =
        settings::IniFile::read(directory() + "RaduzizoKRU.ini").value("Settings", "LocalPassword").value();
    // One byte of the sealed data altered, near its end.
    std::string bytes = settings::fromBase64(sealed.substr(6)).value();
    // One flipped bit leaves the length alone, and encoding the bytes again gives valid Base64, so
    // the failure must come from unsealing and not from decoding. The second value in the loop
    // below covers the decoding failure.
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
    // The reason may be shown to a user, so it must not carry the password.
    EXPECT_EQ(s.LocalPasswordProblem.find("fb secret"), std::string::npos);
    // The failure stays with its own setting: the plain password on the next line is still read.
    EXPECT_EQ(s.StatePassword, "plain");
    EXPECT_EQ(s.StatePasswordProblem, "");
  }
}

// A password that begins as a sealed value does is written in quotes where it is not sealed, and a
// quoted value is the password as written: each reads back as itself, and counts as one in the clear.
TEST_F(FrontEndSettingsTest, APasswordThatBeginsAsASealedValueReadsBackAsItself) {
  for (const std::string password : {"dpapi:AAAA", "dpapi:", "dpapi:not base64!"}) {
    writeIni("[Settings]\r\nStatePassword=plain\r\n");
    settings::protectPassword(directory(), "LocalPassword", password, platform::SealScope::Machine);
    if (!kWindows) {
      // The key was not in the file, so its line is added right under the section heading, ahead
      // of the existing one. The quotes mark the text as the password itself; without them it
      // would be taken for a sealed value.
      EXPECT_EQ(readIni(), "[Settings]\r\nLocalPassword=\"" + password + "\"\r\nStatePassword=plain\r\n");
    }
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.LocalPassword, password);
    EXPECT_EQ(s.LocalPasswordProblem, "") << password;
  }
  // Either kind of quote makes the prefix plain text, also with blanks around the value. In the
  // last line the escapes are resolved too, giving dpapi:"x".
  const struct {
    const char* line;
    const char* password;
  } written[] = {
      {"LocalPassword=\"dpapi:AAAA\"", "dpapi:AAAA"},
      {"LocalPassword = 'dpapi:AAAA' ", "dpapi:AAAA"},
      {"LocalPassword=\t\"dpapi:\\\"x\\\"\"", "dpapi:\"x\""},
  };
  for (const auto& w : written) {
    writeIni(std::string("[Settings]\n") + w.line + "\n");
    const engine::EngineSettings s = settings::readEngineSettings(directory());
    EXPECT_EQ(s.LocalPassword, w.password) << w.line;
    EXPECT_EQ(s.LocalPasswordProblem, "") << w.line;
    if (!kWindows) {
      // Opened to everyone so that the mode alone would call for a warning; whether one comes then
      // depends on the value counting as a password in the clear.
      fs::permissions(dir_ / "RaduzizoKRU.ini", fs::perms::all);
      EXPECT_NE(settings::passwordFileWarning(directory()), "") << w.line << ": a password in the clear";
    }
  }
}

TEST_F(FrontEndSettingsTest, WarnsOfAPasswordInAFileOthersMayReadAsLibpqDoes) {
  writeIni("[Settings]\nLocalPassword=fb\n");
  const fs::path ini = dir_ / "RaduzizoKRU.ini";
  // This is mode 0644: the owner reads and writes, group and others read.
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
    // With the variable set, the password in the file is not the one in use, so there is nothing
    // to warn of even though the mode is still open.
    ScopedEnvironment local("KRU_LOCAL_PASSWORD", "from env");
    EXPECT_EQ(settings::passwordFileWarning(directory()), "") << "the file's password is not used";
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(settings::passwordFileWarning(directory()), "");
  fs::permissions(ini, fs::perms::all);
  // Rewriting keeps the open mode set above, so the silence comes from the content: an SSL mode is
  // no password, and the unquoted dpapi: value counts as sealed.
  writeIni("[Settings]\nStateSslMode=require\nLocalPassword=dpapi:AAAA\n");
  EXPECT_EQ(settings::passwordFileWarning(directory()), "") << "no password in the clear in it";
}

// Callers need the difference between unset and empty, because an empty password variable
// overrides the ini while an unset one does not.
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
  // The value is 302 bytes long, and its last two form one character outside ASCII, so a cut at
  // the end or a wrong conversion would show.
  ScopedEnvironment set(name, long_value);
  EXPECT_EQ(platform::environmentVariable(name), long_value);
}

TEST(ExecutableLocation, DirectoryIsThePathWithoutItsNameAndEndsInASeparator) {
  const std::string path = platform::executablePath();
  const std::string dir = settings::executableDirectory();
  // Going through u8string tells the path that the bytes are UTF-8; a plain string would be read
  // in the system's code page on Windows.
  const fs::path file(std::u8string(path.begin(), path.end()));
  // stem leaves out an extension such as .exe, so the same name fits each platform. It ties this
  // check to the name the test program is built under.
  EXPECT_EQ(file.stem(), "FrontEndSettingsTest");
  EXPECT_TRUE(fs::is_regular_file(file)) << path;
  // An ASSERT, because back() on an empty string is undefined.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), static_cast<char>(fs::path::preferred_separator));
  const std::u8string name = file.filename().u8string();
  // Folder and name put together must give the path again, so no separator is lost or doubled
  // between them.
  EXPECT_EQ(dir + std::string(name.begin(), name.end()), path);
  // Called without a folder, the settings are looked for beside the running executable.
  EXPECT_EQ(settings::readEngineSettings().ScriptDirectory, dir);
}

}  // namespace
