#include "settings/FrontEndSettings.h"

#include <filesystem>

#include "settings/IniFile.h"

namespace settings {
namespace {

constexpr const char* kIniFileName = "RaduzizoKRU.ini";

// An environment variable that is set wins, even when it is empty: that is how an operator states an
// empty password without touching the file beside the executable.
std::string passwordSetting(const char* environmentName, const IniFile& ini, const char* key) {
  if (auto value = platform::environmentVariable(environmentName)) {
    return *value;
  }
  return ini.value("Settings", key).value_or(std::string());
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
  result.LocalPassword = passwordSetting("KRU_LOCAL_PASSWORD", ini, "LocalPassword");
  result.StatePassword = passwordSetting("KRU_STATE_PASSWORD", ini, "StatePassword");
  result.ScriptDirectory = directory;
  return result;
}

engine::EngineSettings readEngineSettings() {
  return readEngineSettings(executableDirectory());
}

}  // namespace settings
