#pragma once

#include <optional>
#include <string>

// What the process learns from the operating system, one implementation per platform
// (ProcessEnvironmentPosix.cpp, ProcessEnvironmentWin32.cpp). Texts are UTF-8 on every platform.
namespace platform {

// The running executable's full file name: /proc/self/exe on Linux, GetModuleFileNameW on Windows.
// Throws std::runtime_error when the system cannot tell.
std::string executablePath();

// The value of an environment variable, also when it is set to empty; none when it is not set. Windows
// keeps the environment in UTF-16; the value is handed on as UTF-8.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace platform
