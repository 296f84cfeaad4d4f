#include "settings/FrontEndSettings.h"

#include <filesystem>
#include <optional>

#include "settings/IniFile.h"

namespace settings {
namespace {

constexpr const char* kIniFileName = "RaduzizoKRU.ini";

// An environment variable that is set wins, even when it is empty: that is how an operator states an
// empty password without touching the file beside the executable. None when neither gives it.
std::optional<std::string> passwordSetting(const PasswordSetting& setting, const IniFile& ini) {
  if (auto value = platform::environmentVariable(setting.variable)) {
    return value;
  }
  return ini.value("Settings", setting.key);
}

}  // namespace

std::string executableDirectory() {
  // Windows takes '/' as a separator too; on Linux a '\' is part of a name.
  constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';
  const std::string path = platform::executablePath();
  return path.substr(0, (kBackslashSeparates ? path.find_last_of("\\/") : path.find_last_of('/')) + 1);
}

engine::EngineSettings readEngineSettings(const std::string& directory) {
  const IniFile ini = IniFile::read(directory + kIniFileName);
  engine::EngineSettings result;
  result.LocalPassword = passwordSetting(kLocalPassword, ini).value_or(std::string());
  result.StatePassword = passwordSetting(kStatePassword, ini).value_or(std::string());
  result.ScriptDirectory = directory;
  return result;
}

engine::EngineSettings readEngineSettings() {
  return readEngineSettings(executableDirectory());
}

bool givenNowhere(const PasswordSetting& setting, const std::string& directory) {
  return !passwordSetting(setting, IniFile::read(directory + kIniFileName)).has_value();
}

}  // namespace settings
