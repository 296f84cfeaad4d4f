#pragma once

#include <string>

#include "engine/UpdateEngine.h"

namespace settings {

// The running executable's full file name (/proc/self/exe) and its directory with a trailing '/'.
std::string executablePath();
std::string executableDirectory();

// The engine's settings as both front ends read them: LocalPassword and StatePassword from the
// environment variables KRU_LOCAL_PASSWORD and KRU_STATE_PASSWORD when set (also when set to empty), else
// from RaduzizoKRU.ini beside the executable (section [Settings]); unset means empty. The script directory
// is the executable's.
engine::EngineSettings readEngineSettings();

// The same with RaduzizoKRU.ini looked up in `directory` (ending in '/'), which also becomes the script
// directory.
engine::EngineSettings readEngineSettings(const std::string& directory);

}  // namespace settings
