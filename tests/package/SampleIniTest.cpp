// The sample RaduzizoKRU.ini of the release folder, as the programs read it (KRU_SAMPLE_INI names the
// copy unpacked from the zip): it sets both passwords to empty and no SSL mode, turns the journal on, and the
// example its comments give reads back as the password they say it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "settings/IniFile.h"

namespace {

std::string sampleText() {
  const char* file = std::getenv("KRU_SAMPLE_INI");
  if (file == nullptr) {
    throw std::runtime_error("KRU_SAMPLE_INI names no file");
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    throw std::runtime_error(std::string(file) + " is empty or missing");
  }
  return text.str();
}

TEST(SampleIni, SetsBothPasswordsToEmpty) {
  const settings::IniFile ini = settings::IniFile::parse(sampleText());
  EXPECT_EQ(ini.value("Settings", "LocalPassword"), "");
  EXPECT_EQ(ini.value("Settings", "StatePassword"), "");
  EXPECT_EQ(ini.value("Settings", "StateSslMode"), std::nullopt) << "shown in a comment only";
}

TEST(SampleIni, TurnsTheJournalOn) {
  EXPECT_EQ(settings::IniFile::parse(sampleText()).value("Settings", "Journal"), "on");
}

TEST(SampleIni, TheExampleInItsCommentsGivesThePasswordItNames) {
  const std::string text = sampleText();
  std::istringstream lines(text);
  std::string example;
  std::string gives;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    if (line.starts_with(";   LocalPassword")) {
      example = line.substr(4);
    } else if (line.starts_with("; gives the password   ")) {
      gives = line.substr(std::string("; gives the password   ").size());
    }
  }
  ASSERT_FALSE(example.empty()) << text;
  ASSERT_FALSE(gives.empty()) << text;
  EXPECT_EQ(settings::IniFile::parse("[Settings]\r\n" + example + "\r\n").value("Settings", "LocalPassword"),
            gives);
}

}  // namespace
