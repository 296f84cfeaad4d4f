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

}  // namespace settings
