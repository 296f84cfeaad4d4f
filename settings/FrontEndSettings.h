#pragma once

#include <string>

#include "engine/UpdateEngine.h"
#include "platform/ProcessEnvironment.h"

namespace settings {

// The running executable's directory with a trailing separator: '/' on Linux, '\' on Windows.
std::string executableDirectory();

// The engine's settings as every front end reads them: LocalPassword and StatePassword from the
// environment variables KRU_LOCAL_PASSWORD and KRU_STATE_PASSWORD when set (also when set to empty), else
// from RaduzizoKRU.ini beside the executable (section [Settings], format in IniFile.h); unset means
// empty. The script directory is the executable's.
engine::EngineSettings readEngineSettings();

// The same with RaduzizoKRU.ini looked up in `directory` (ending in a separator), which also becomes the
// script directory.
engine::EngineSettings readEngineSettings(const std::string& directory);

// One of the two password settings: its key in the file and its environment variable.
struct PasswordSetting {
  const char* key;
  const char* variable;
};
inline constexpr PasswordSetting kLocalPassword{"LocalPassword", "KRU_LOCAL_PASSWORD"};
inline constexpr PasswordSetting kStatePassword{"StatePassword", "KRU_STATE_PASSWORD"};

// True when neither the variable nor RaduzizoKRU.ini in `directory` gives the setting, so that the
// password reads as empty.
bool givenNowhere(const PasswordSetting& setting, const std::string& directory);

}  // namespace settings
